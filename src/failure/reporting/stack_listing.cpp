#include "failure/reporting/stack_listing.h"

#include <unwind.h>

#include <string_view>

#include "failure/reporting/stack_listing_origins.h"

namespace gradpack {
namespace {

constexpr std::string_view unknown = "Unknown";
// Deeper frames than these are left out of the listing.
constexpr int max_frames = 256;

bool prepared = false;

struct FrameWalk {
  void** frames;
  int capacity;
  int count;  // -1 until the walker's own frame has been passed
  _Unwind_Word previous_cfa;
};

_Unwind_Reason_Code record_frame(_Unwind_Context* context, void* data) {
  auto& walk = *static_cast<FrameWalk*>(data);
  if (walk.count >= 0) {
    void* const pc = reinterpret_cast<void*>(_Unwind_GetIP(context));
    const _Unwind_Word cfa = _Unwind_GetCFA(context);
    // A frame that repeats the one before it at the same stack address: the
    // walk makes no progress.
    if (walk.count > 0 && walk.frames[walk.count - 1] == pc && cfa == walk.previous_cfa) {
      return _URC_END_OF_STACK;
    }
    walk.frames[walk.count] = pc;
    walk.previous_cfa = cfa;
  }
  if (++walk.count == walk.capacity) return _URC_END_OF_STACK;
  return _URC_NO_REASON;
}

// The code addresses of the active frames, innermost first, from the
// caller's own on, at most `capacity` of them. The unwinder linked into the
// program walks them, as the C library's backtrace does, but without loading
// a shared copy of it first.
[[gnu::noinline]] int active_frames(void** frames, int capacity) {
  FrameWalk walk{frames, capacity, -1, 0};
  _Unwind_Backtrace(record_frame, &walk);
  // Beyond the outermost frame the unwinder reports one of address 0.
  if (walk.count > 1 && frames[walk.count - 1] == nullptr) --walk.count;
  return walk.count > 0 ? walk.count : 0;
}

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
  // The first unwinding sets up the unwinder's tables; later ones only read them.
  void* frames[4];
  (void)active_frames(frames, 4);
  snapshot_loaded_images();
  // One listing now binds every routine the listing calls and unwinds every
  // active frame once. It starts from an address no frame has, so that it
  // makes the one row of an unknown address: the rows of these frames would
  // search the C library's whole symbol table for nothing.
  char scratch[512];
  TextBuffer dry_run(scratch, sizeof scratch);
  append_stack_listing_from(dry_run, 0);
}

void append_stack_listing_from(TextBuffer& out, std::uintptr_t first_pc) {
  void* frames[max_frames];
  const int count = prepared ? active_frames(frames, max_frames) : 0;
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
