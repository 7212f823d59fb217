// What a change to a declared column touches, as TColumnEh tells its grid.
#pragma once

namespace {
enum ColumnChange { TitleChange = 1, WidthChange = 2, VisibleChange = 4, ContentChange = 8 };
} // namespace
