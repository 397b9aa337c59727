#pragma once

#include <QList>

#include <algorithm>
#include <numeric>

// The items in the order `less` gives, equal ones as they came. Sorts their places and moves each
// item once: std::stable_sort's rotations move records with optional members about in a way GCC 12
// reports as maybe uninitialised.
template <typename T, typename Less>
QList<T> stablySorted(QList<T> items, Less less) {
    QList<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return less(items[a], items[b]); });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (qsizetype at : order) sorted.append(std::move(items[at]));
    return sorted;
}
