#pragma once

class TImageList;

/** Appends the navigation tree's icons to an empty list: 1 group, 2 leaf, 3 selected leaf
    (0 stays empty), drawn in the list's size. */
void fillNavigationIcons(TImageList &list);
