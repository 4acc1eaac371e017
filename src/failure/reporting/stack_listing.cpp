#include "failure/reporting/stack_listing.h"

#include <unwind.h>

#include <atomic>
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

// A walk of the active frames that appends a row for each from the one at
// `first_pc` outward, as the unwinder reaches it.
struct ListingWalk {
  TextBuffer& out;
  std::uintptr_t first_pc;
  int frames_seen = -1;  // -1 until the walker's own frame has been passed
  bool listing = false;  // the frame at first_pc has been met
  std::uintptr_t previous_pc = 0;
  _Unwind_Word previous_cfa = 0;
};

_Unwind_Reason_Code list_frame(_Unwind_Context* context, void* data) {
  auto& walk = *static_cast<ListingWalk*>(data);
  if (walk.frames_seen >= 0) {
    const std::uintptr_t pc = _Unwind_GetIP(context);
    const _Unwind_Word cfa = _Unwind_GetCFA(context);
    // Beyond the outermost frame the unwinder reports one of address 0; a
    // frame that repeats the one before it at the same stack address means
    // the walk makes no progress.
    if (pc == 0 || (walk.frames_seen > 0 && pc == walk.previous_pc && cfa == walk.previous_cfa)) {
      return _URC_END_OF_STACK;
    }
    walk.previous_pc = pc;
    walk.previous_cfa = cfa;
    if (pc == walk.first_pc) walk.listing = true;
    if (walk.listing) {
      append_row(walk.out, pc);
      // The row is in the text before the walk steps on: should that step
      // fault, the response to the fault writes the rows found so far.
      std::atomic_signal_fence(std::memory_order_release);
    }
  }
  if (++walk.frames_seen == max_frames) return _URC_END_OF_STACK;
  return _URC_NO_REASON;
}

// Walks the active frames from the caller's own outward with the unwinder
// linked into the program, as the C library's backtrace does, but without
// loading a shared copy of it first.
[[gnu::noinline]] void walk_active_frames(ListingWalk& walk) {
  _Unwind_Backtrace(list_frame, &walk);
}

}  // namespace

void prepare_stack_listing() {
  if (prepared) return;
  prepared = true;
  char scratch[512];
  // The first unwinding sets up the unwinder's tables; later ones only read them.
  TextBuffer first_walk(scratch, sizeof scratch);
  ListingWalk walk{first_walk, 0};
  walk_active_frames(walk);
  snapshot_loaded_images();
  // One listing now binds every routine the listing calls and unwinds every
  // active frame once. It starts from an address no frame has, so that it
  // makes the one row of an unknown address: the rows of these frames would
  // search the C library's whole symbol table for nothing.
  TextBuffer dry_run(scratch, sizeof scratch);
  append_stack_listing_from(dry_run, 0);
}

void append_stack_listing_from(TextBuffer& out, std::uintptr_t first_pc) {
  // The header goes first, so that a walk cut short by a broken stack still
  // leaves a listing with the rows it found.
  append_header(out);
  std::atomic_signal_fence(std::memory_order_release);
  if (!prepared) {
    append_row(out, first_pc);
    return;
  }
  // Above the first frame lie the frames of the failure-reporting code and,
  // for a signal, the trampoline through which the kernel entered the
  // handler, however many there are.
  ListingWalk walk{out, first_pc};
  walk_active_frames(walk);
  if (!walk.listing) append_row(out, first_pc);
}

}  // namespace gradpack
