#pragma once

// Where the companion's card sits in its panel, from the panel's size and the list's state;
// computed, never measured from the rows.
struct SnapCompanionLayout {
    int listHeight = 0;
    int topInset = 0;
    int cardWidth = 0;

    static constexpr int kRowHeight = 80;
    static constexpr int kRowGap = 8;
    static constexpr int kEmptyHeight = 140;

    // `rows` is the number of results; `reservedRows` the rows reserved before the panel opened, which
    // alone places the card's top edge (filtering does not move it).
    static SnapCompanionLayout compute(int width, int height, int rows, int reservedRows);

    bool operator==(const SnapCompanionLayout&) const = default;
};
