// The watches over an examination's gaps, innermost last.
#include "core/examination_gaps.h"

namespace {
ExaminationWatch* innermost = nullptr;
}

void NoteExaminationGap(uint32_t gaps) {
    if (innermost) innermost->gaps_ |= gaps;
}

ExaminationWatch::ExaminationWatch() : outer_(innermost) { innermost = this; }

ExaminationWatch::~ExaminationWatch() {
    innermost = outer_;
    if (outer_) outer_->gaps_ |= gaps_;
}
