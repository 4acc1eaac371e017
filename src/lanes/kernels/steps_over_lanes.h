// One set of lane steps, its table made from the kernels over the lanes of
// its instruction set. Stands inside a set's region (set_region.h).

template <typename Lanes>
constexpr LaneSteps steps_over(const char* name, bool (*runs_here)()) {
  return {name,
          runs_here,
          exponent_by_pext,
          &PrintedShapeReader<Lanes>::has_shape,
          &PrintedShapeReader<Lanes>::read_printed,
          &RowLayoutSteps<Lanes>::scan,
          &field_scan::scan_reals_by<Lanes>,
          &DigitText<Lanes>::put_twelve_digits,
          record_render_of<Lanes>()};
}
