#pragma once

#include <QString>
#include <optional>

// Removes tracking parameters from a copied link. Works on the raw text: whatever it does not
// drop (scheme, user, host, port, path, the other parameters, the fragment) stays byte for byte.
// Pure; callable from any thread.
namespace URLTrackingCleaner {

// The cleaned link; none when the text is not one http(s) link or nothing was removed.
std::optional<QString> clean(const QString& text);

}  // namespace URLTrackingCleaner
