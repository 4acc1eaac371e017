#include "failure/reporting/stack_listing.h"

#include <execinfo.h>

#include <string_view>

#include "failure/reporting/stack_listing_origins.h"

namespace gradpack {
namespace {

constexpr std::string_view unknown = "Unknown";
// Deeper frames than these are left out of the listing.
constexpr int max_frames = 256;

bool prepared = false;

void append_header(TextBuffer& out) {
  out.append_left("Image", 19);
  out.append_left("PC", 18);
  out.append_left("Routine", 19);
  out.append_left("Line", 12);
  out.append_left("Source", 19);
  out.append('\n');
}

void append_row(TextBuffer& out, std::uintptr_t pc) {
  const CodeOrigin origin = find_code_origin(pc);
  // The program exports no routine names of its own; whatever its dynamic
  // symbol table happens to hold is not shown.
  std::string_view routine = origin.in_program || origin.routine.empty() ? unknown : origin.routine;
  out.append_left(origin.image, 17);
  out.append("  ");
  out.append_hex(pc, 16);
  out.append("  ");
  out.append_left(routine, 17);
  out.append("  ");
  out.append_right(unknown, 10);
  out.append("  ");
  out.append(unknown);
  out.append('\n');
}

std::uintptr_t address_of(void* frame) { return reinterpret_cast<std::uintptr_t>(frame); }

// The index of the first frame at `pc`, or `count` when there is none.
int frame_at(void* const* frames, int count, std::uintptr_t pc) {
  int index = 0;
  while (index < count && address_of(frames[index]) != pc) ++index;
  return index;
}

}  // namespace

void prepare_stack_listing() {
  if (prepared) return;
  prepared = true;
  // The first unwinding loads the unwinder and allocates; later ones do not.
  void* frames[4];
  (void)backtrace(frames, 4);
  snapshot_loaded_images();
  // One listing now binds every routine the listing calls.
  char scratch[512];
  TextBuffer dry_run(scratch, sizeof scratch);
  append_stack_listing_from(dry_run, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

void append_stack_listing_from(TextBuffer& out, std::uintptr_t first_pc) {
  void* frames[max_frames];
  const int count = prepared ? backtrace(frames, max_frames) : 0;
  append_header(out);
  // Above the first frame lie the frames of the failure-reporting code and,
  // for a signal, the trampoline through which the kernel entered the
  // handler, however many there are.
  const int first = frame_at(frames, count, first_pc);
  if (first == count) {
    append_row(out, first_pc);
    return;
  }
  for (int i = first; i < count; ++i) append_row(out, address_of(frames[i]));
}

}  // namespace gradpack
