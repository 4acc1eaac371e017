#include "failure/reporting/stack_listing_origins.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <cerrno>
#include <cstddef>

namespace gradpack {
namespace {

static_assert(sizeof(void*) == 8, "the symbol tables are read as 64-bit ELF");

constexpr std::string_view unknown = "Unknown";
constexpr int max_images = 64;
constexpr int max_segments = 16;

struct AddressRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

struct Image {
  std::string_view name;  // base name, "Unknown" when there is none
  bool program = false;
  std::uintptr_t base = 0;
  // From the page of the first loaded segment to the end of the last one; the
  // gaps between segments count as the image's when they are reserved for it.
  AddressRange span;
  bool contiguous = true;
  AddressRange segments[max_segments];
  int segment_count = 0;

  // The dynamic symbol table, in memory.
  const ElfW(Sym) * symbols = nullptr;
  const char* strings = nullptr;
  std::size_t string_size = 0;
  // Through the GNU hash table when the image has one ...
  std::uint32_t bucket_count = 0;
  std::uint32_t first_hashed = 0;
  const std::uint32_t* buckets = nullptr;
  const std::uint32_t* chains = nullptr;  // chains[0] belongs to symbol first_hashed
  // ... else the first symbol_count entries.
  std::size_t symbol_count = 0;
};

Image images[max_images];
int image_count = 0;

std::string_view base_name(const char* path) {
  if (path == nullptr) return unknown;
  const char* name = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '/') name = at + 1;
  }
  return *name == '\0' ? unknown : std::string_view(name);
}

bool holds(const Image& image, std::uintptr_t address) {
  if (address < image.span.begin || address >= image.span.end) return false;
  if (image.contiguous) return true;
  for (int i = 0; i < image.segment_count; ++i) {
    if (address >= image.segments[i].begin && address < image.segments[i].end) return true;
  }
  return false;
}

// The loader relocates the addresses in an image's dynamic section when that
// section is writable; the entries of a read-only one (the vDSO's) stay
// relative to the image's base.
std::uintptr_t in_memory(const Image& image, ElfW(Addr) value) {
  if (value == 0) return 0;
  if (holds(image, value)) return value;
  if (holds(image, image.base + value)) return image.base + value;
  return 0;
}

void read_dynamic_section(Image& image, const ElfW(Dyn) * dynamic) {
  ElfW(Addr) symtab = 0;
  ElfW(Addr) strtab = 0;
  ElfW(Addr) gnu_hash = 0;
  ElfW(Addr) hash = 0;
  std::size_t strsz = 0;
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    switch (entry->d_tag) {
      case DT_SYMTAB:
        symtab = entry->d_un.d_ptr;
        break;
      case DT_STRTAB:
        strtab = entry->d_un.d_ptr;
        break;
      case DT_STRSZ:
        strsz = entry->d_un.d_val;
        break;
      case DT_GNU_HASH:
        gnu_hash = entry->d_un.d_ptr;
        break;
      case DT_HASH:
        hash = entry->d_un.d_ptr;
        break;
      default:
        break;
    }
  }
  const std::uintptr_t symbols = in_memory(image, symtab);
  const std::uintptr_t strings = in_memory(image, strtab);
  if (symbols == 0 || strings == 0) return;
  image.symbols = reinterpret_cast<const ElfW(Sym)*>(symbols);
  image.strings = reinterpret_cast<const char*>(strings);
  image.string_size = strsz;

  const std::uintptr_t gnu_table = in_memory(image, gnu_hash);
  const std::uintptr_t hash_table = in_memory(image, hash);
  if (gnu_table != 0) {
    // Header: bucket count, first hashed symbol, bloom words, bloom shift.
    const auto* words = reinterpret_cast<const std::uint32_t*>(gnu_table);
    image.bucket_count = words[0];
    image.first_hashed = words[1];
    const std::uint32_t bloom_words = words[2];
    image.buckets = reinterpret_cast<const std::uint32_t*>(gnu_table + 4 * sizeof(std::uint32_t) +
                                                           bloom_words * sizeof(ElfW(Addr)));
    image.chains = image.buckets + image.bucket_count;
  } else if (hash_table != 0) {
    image.symbol_count = reinterpret_cast<const std::uint32_t*>(hash_table)[1];
  } else if (strings > symbols) {
    // No hash table: the string table is taken to follow the symbols.
    image.symbol_count = (strings - symbols) / sizeof(ElfW(Sym));
  }
}

int record_image(dl_phdr_info* info, std::size_t, void*) {
  if (image_count == max_images) return 1;
  Image& image = images[image_count];
  image = Image{};
  image.base = info->dlpi_addr;
  // For the executable the loader gives no file name; it is named by the
  // path it was started by.
  image.program = info->dlpi_phdr == reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
  image.name = base_name(image.program ? program_invocation_name : info->dlpi_name);

  // The loader reserves one range for a shared library and maps its segments
  // into it; the executable and the loader itself, both mapped before the
  // loader runs, are contiguous only when each segment begins on the page
  // after the previous one ends.
  const std::uintptr_t loader_base = getauxval(AT_BASE);
  const bool mapped_before_loading =
      image.program || (loader_base != 0 && info->dlpi_addr == loader_base);
  const std::uintptr_t page = getauxval(AT_PAGESZ) != 0 ? getauxval(AT_PAGESZ) : 4096;
  image.span = {~std::uintptr_t{0}, 0};
  std::uintptr_t expected_begin = 0;
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD) {
      const std::uintptr_t begin = image.base + header.p_vaddr;
      const std::uintptr_t end = begin + header.p_memsz;
      const std::uintptr_t page_begin = begin & ~(page - 1);
      if (page_begin < image.span.begin) image.span.begin = page_begin;
      if (end > image.span.end) image.span.end = end;
      if (mapped_before_loading && expected_begin != 0 && page_begin != expected_begin) {
        image.contiguous = false;
      }
      expected_begin = (end + page - 1) & ~(page - 1);
      if (image.segment_count < max_segments) image.segments[image.segment_count++] = {begin, end};
    } else if (header.p_type == PT_DYNAMIC) {
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(image.base + header.p_vaddr);
    }
  }
  if (dynamic != nullptr) read_dynamic_section(image, dynamic);
  ++image_count;
  return 0;
}

// The loader's rule: a defined, non-TLS symbol covers the addresses from its
// value up to its size (a symbol of size 0 its value only); of several, the
// one with the highest value wins, and of equal values the first met.
bool takes_part(const Image& image, const ElfW(Sym) & symbol) {
  return (symbol.st_shndx != SHN_UNDEF || symbol.st_value != 0) && symbol.st_shndx != SHN_ABS &&
         ELF64_ST_TYPE(symbol.st_info) != STT_TLS && symbol.st_name < image.string_size;
}

bool covers(const Image& image, const ElfW(Sym) & symbol, std::uintptr_t address,
            const ElfW(Sym) * best) {
  const std::uintptr_t start = image.base + symbol.st_value;
  if (address < start) return false;
  const bool exact = symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0;
  if (exact ? address != start : address - start >= symbol.st_size) return false;
  return best == nullptr || best->st_value < symbol.st_value;
}

bool binds_outside(const ElfW(Sym) & symbol) {
  const unsigned bind = ELF64_ST_BIND(symbol.st_info);
  const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
  return (bind == STB_GLOBAL || bind == STB_WEAK) && visibility != STV_HIDDEN &&
         visibility != STV_INTERNAL;
}

const ElfW(Sym) * covering_symbol(const Image& image, std::uintptr_t address) {
  const ElfW(Sym)* best = nullptr;
  if (image.symbols == nullptr) return best;
  if (image.buckets != nullptr) {
    // Every symbol the hash table reaches, bucket by bucket, chain by chain.
    for (std::uint32_t bucket = 0; bucket < image.bucket_count; ++bucket) {
      std::uint32_t index = image.buckets[bucket];
      if (index == 0 || index < image.first_hashed) continue;
      for (;;) {
        const ElfW(Sym)& symbol = image.symbols[index];
        if (takes_part(image, symbol) && covers(image, symbol, address, best)) best = &symbol;
        const std::uint32_t chain_word = image.chains[index - image.first_hashed];
        ++index;
        if ((chain_word & 1u) != 0) break;
      }
    }
    return best;
  }
  for (std::size_t index = 0; index < image.symbol_count; ++index) {
    const ElfW(Sym)& symbol = image.symbols[index];
    if (binds_outside(symbol) && takes_part(image, symbol) &&
        covers(image, symbol, address, best)) {
      best = &symbol;
    }
  }
  return best;
}

}  // namespace

void snapshot_loaded_images() {
  image_count = 0;
  dl_iterate_phdr(record_image, nullptr);
}

CodeOrigin find_code_origin(std::uintptr_t address) {
  for (int i = 0; i < image_count; ++i) {
    const Image& image = images[i];
    if (!holds(image, address)) continue;
    const ElfW(Sym)* symbol = covering_symbol(image, address);
    std::string_view routine = symbol != nullptr ? image.strings + symbol->st_name : unknown;
    return {image.name, routine, image.program};
  }
  return {unknown, unknown, false};
}

}  // namespace gradpack
