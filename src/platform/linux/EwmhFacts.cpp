/*
 * Turns raw X window properties into window kinds, frames, size limits, titles and process ids.
 * The functions keep no state between calls: property values come in as arguments, and lists too
 * short for a field are treated as not giving it. Extents and sizes pass through sane() before
 * they are added up. outerFrame and visibleFrame lead from the client's geometry to what the user
 * sees, and outerForVisible leads back. sizeHints feeds keepsAspect, on which aspectReading and
 * takesSize build, while title() chooses a property and decodes it, through decodeCompoundText
 * where needed.
 */
#include "platform/linux/EwmhFacts.h"

#include "platform/linux/KwinQuickTiles.h"

#include <limits>

#include <QMargins>
#include <QSize>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace EwmhFacts {

// EWMH clients list types in order of preference, so the first one known here decides. Unknown
// names are passed over: a desktop's private type followed by _NET_WM_WINDOW_TYPE_NORMAL still
// gives Standard.
WindowKind kindOf(const QStringList& windowTypes, bool transient) {
    for (const QString& type : windowTypes) {
        if (type == u"_NET_WM_WINDOW_TYPE_NORMAL") return WindowKind::Standard;
        if (type == u"_NET_WM_WINDOW_TYPE_DIALOG") return WindowKind::Dialog;
        if (type == u"_NET_WM_WINDOW_TYPE_UTILITY" || type == u"_NET_WM_WINDOW_TYPE_TOOLBAR" ||
            type == u"_NET_WM_WINDOW_TYPE_MENU" || type == u"_NET_WM_WINDOW_TYPE_SPLASH")
            return WindowKind::Floating;
        if (type == u"_NET_WM_WINDOW_TYPE_DESKTOP" || type == u"_NET_WM_WINDOW_TYPE_DOCK" ||
            type == u"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU" || type == u"_NET_WM_WINDOW_TYPE_POPUP_MENU" ||
            type == u"_NET_WM_WINDOW_TYPE_TOOLTIP" || type == u"_NET_WM_WINDOW_TYPE_NOTIFICATION" ||
            type == u"_NET_WM_WINDOW_TYPE_COMBO" || type == u"_NET_WM_WINDOW_TYPE_DND")
            return WindowKind::Other;
    }
    // Without a type the hints say: a transient window is a dialog, anything else is normal.
    return transient ? WindowKind::Dialog : WindowKind::Standard;
}

// Takes qint64 so that a quint32 such as 0xffffffff arrives as a large positive number and is cut
// to kMaxExtent, instead of wrapping to -1.
int sane(qint64 value) { return int(std::clamp<qint64>(value, 0, kMaxExtent)); }

int sanePosition(qint64 value) { return int(std::clamp<qint64>(value, -kMaxExtent, kMaxExtent)); }

QRect outerFrame(int clientX, int clientY, int width, int height, const QList<quint32>& extents) {
    // Any client may set the extents: every figure is bounded before it is added.
    const int x = sanePosition(clientX), y = sanePosition(clientY), w = sane(width), h = sane(height);
    // Extents come as left, right, top, bottom; a list of any other length counts as no frame. A
    // client at 100,100 of 800x600 with extents 4, 4, 24, 4 gives an outer frame at 96,76 of
    // 808x628.
    if (extents.size() != 4) return QRect(x, y, w, h);
    const int left = sane(extents[0]), right = sane(extents[1]), top = sane(extents[2]), bottom = sane(extents[3]);
    return QRect(x - left, y - top, w + left + right, h + top + bottom);
}

// Undoes outerFrame for the size: 808x628 with extents 4, 4, 24, 4 gives 800x600. Extents larger
// than the frame give 1 rather than zero or less, as X has no windows of zero size.
QSize clientSize(const QRect& outer, const QList<quint32>& extents) {
    qint64 width = outer.width(), height = outer.height();
    if (extents.size() == 4) {
        width -= sane(extents[0]) + sane(extents[1]);
        height -= sane(extents[2]) + sane(extents[3]);
    }
    // An X window is at most 65535 wide.
    return QSize(qMax(1, sane(width)), qMax(1, sane(height)));
}

namespace {
// The shadow a client draws around itself, when it counts: four figures, no frame of the window
// manager's, and less than the window it surrounds.
std::optional<QMargins> shadowThatCounts(const QSize& outer, const QList<quint32>& netExtents,
                                     const QList<quint32>& gtkExtents) {
    if (gtkExtents.size() != 4) return std::nullopt;
    // Four zeros still mean that the manager draws no frame; one nonzero figure is enough to make
    // the client's own shadow ignored.
    if (netExtents.size() == 4 && std::any_of(netExtents.begin(), netExtents.end(), [](quint32 e) { return e != 0; }))
        return std::nullopt;
    // QMargins takes left, top, right, bottom while the property lists left, right, top, bottom,
    // hence the swapped indexes.
    const QMargins shadow(sane(gtkExtents[0]), sane(gtkExtents[2]), sane(gtkExtents[1]), sane(gtkExtents[3]));
    if (qint64(shadow.left()) + shadow.right() >= outer.width() || qint64(shadow.top()) + shadow.bottom() >= outer.height())
        return std::nullopt;
    return shadow;
}
}  // namespace

// A 1000x700 frame at 0,0 with shadow figures 20, 20, 10, 30 becomes 960x660 at 20,10.
QRect visibleFrame(const QRect& outer, const QList<quint32>& netExtents, const QList<quint32>& gtkExtents) {
    const std::optional<QMargins> shadow = shadowThatCounts(outer.size(), netExtents, gtkExtents);
    return shadow ? outer.marginsRemoved(*shadow) : outer;
}

QRect outerForVisible(const QRect& visible, const QList<quint32>& netExtents, const QList<quint32>& gtkExtents) {
    if (gtkExtents.size() != 4) return visible;
    const QMargins shadow(sane(gtkExtents[0]), sane(gtkExtents[2]), sane(gtkExtents[1]), sane(gtkExtents[3]));
    // The shadow is judged against the enlarged frame, the one visibleFrame will be given later,
    // so for a non-empty `visible` the two functions undo each other.
    const QRect outer = visible.marginsAdded(shadow);
    return shadowThatCounts(outer.size(), netExtents, gtkExtents) ? outer : visible;
}

// A window with resize steps, such as a terminal sized in character cells, may end up short of the
// size asked for, so its size may be off by less than one step. With a width step of 10, 795
// passes for 800 and 790 does not. Positions, and sizes without a step, may be off by one pixel.
bool frameReached(const QRect& frame, const QRect& target, const QList<quint32>& normalHints) {
    constexpr quint32 kResizeIncrements = 64;  // PResizeInc
    int widthStep = 1, heightStep = 1;
    if (normalHints.size() >= 11 && (normalHints[0] & kResizeIncrements)) {
        // Bounded while still unsigned, since a figure above the int range could turn negative in
        // the cast.
        widthStep = int(qBound<quint32>(1, normalHints[9], 4096));
        heightStep = int(qBound<quint32>(1, normalHints[10], 4096));
    }
    const auto within = [](int reached, int asked, int step) { return qAbs(reached - asked) < qMax(step, 2); };
    return within(frame.x(), target.x(), 1) && within(frame.y(), target.y(), 1) &&
           within(frame.width(), target.width(), widthStep) && within(frame.height(), target.height(), heightStep);
}

// The list is laid out as WM_NORMAL_HINTS: flags at 0, minimum size at 5, maximum at 7, resize
// steps at 9, the two aspect ratios at 11 to 14 and base size at 15. A field counts only when its
// flag is set and the list is long enough to hold it; otherwise the fallback or default stays.
WindowSizeHints sizeHints(const QList<quint32>& normalHints, AspectReading reading) {
    constexpr quint32 kMinSize = 16, kMaxSize = 32, kResizeIncrements = 64, kAspect = 128, kBaseSize = 256;
    WindowSizeHints hints;
    if (normalHints.size() < 9) return hints;
    const quint32 flags = normalHints[0];
    const auto size = [&](int at) { return QSize(sane(normalHints[at]), sane(normalHints[at + 1])); };
    const bool hasBase = (flags & kBaseSize) && normalHints.size() >= 17;
    // Minimum and base size stand in for each other when one is missing, here and for hints.base
    // below. aspectBase takes only a base the client really gave.
    const QSize least = (flags & kMinSize) ? size(5) : hasBase ? size(15) : QSize(1, 1);
    hints.minimum = least.expandedTo(QSize(1, 1));
    if (flags & kMaxSize) {
        const QSize largest = size(7);
        // A zero figure means no limit on that side. A maximum below the minimum is raised to it,
        // so that some size remains allowed.
        hints.maximum = QSize(largest.width() ? qMax(largest.width(), hints.minimum.width()) : kMaxExtent,
                              largest.height() ? qMax(largest.height(), hints.minimum.height()) : kMaxExtent);
    }
    hints.base = hasBase ? size(15) : (flags & kMinSize) ? size(5) : QSize(0, 0);
    if ((flags & kResizeIncrements) && normalHints.size() >= 11)
        hints.increment =
            QSize(qBound<int>(1, sane(normalHints[9]), 4096), qBound<int>(1, sane(normalHints[10]), 4096));
    if ((flags & kAspect) && normalHints.size() >= 15) {
        // The ratios are compared by cross-multiplying in 64 bits, which needs no division and
        // cannot overflow: 4/3 against 16/9 is 4 * 9 = 36 <= 16 * 3 = 48, so that pair is
        // accepted.
        const WindowSizeHints::Ratio least{normalHints[11], normalHints[12]}, most{normalHints[13], normalHints[14]};
        // A ratio with a zero figure, or a least above the most, says nothing usable.
        if (least.width && least.height && most.width && most.height &&
            quint64(least.width) * most.height <= quint64(most.width) * least.height) {
            hints.minAspect = least;
            hints.maxAspect = most;
            // Only the PastBase reading takes the base off before the ratio is applied;
            // keepsAspect subtracts whatever is set here.
            if (hasBase && reading == AspectReading::PastBase) hints.aspectBase = size(15);
        }
    }
    return hints;
}

// True also when there is no usable ratio or when nothing is left beyond the base, since there is
// then nothing to hold the size to.
bool keepsAspect(const QSize& client, const QList<quint32>& normalHints, AspectReading reading) {
    const WindowSizeHints hints = sizeHints(normalHints, reading);
    if (!hints.minAspect) return true;
    const qint64 w = qint64(qMax(0, client.width())) - hints.aspectBase.width();
    const qint64 h = qint64(qMax(0, client.height())) - hints.aspectBase.height();
    if (w <= 0 || h <= 0) return true;
    // With 16/9 as both least and most, 1919x1080 passes the lower bound: 1919 * 9 = 17271 against
    // 16 * 1080 - 9 = 17271. 1918 gives 17262 and fails.
    const WindowSizeHints::Ratio least = *hints.minAspect, most = *hints.maxAspect;
    // Within a pixel of the range: a size rounded to whole pixels keeps the ratio.
    return w * qint64(least.height) >= qint64(least.width) * h - qint64(least.height) &&
           w * qint64(most.height) <= qint64(most.width) * h + qint64(most.height);
}

// The window's present size serves as evidence: if it keeps the ratio under just one reading, that
// reading is taken. When both or neither fit, which includes windows without a ratio, the
// manager's name decides.
AspectReading aspectReading(const QList<quint32>& normalHints, const QSize& client, const QString& managerName) {
    const bool pastBase = keepsAspect(client, normalHints, AspectReading::PastBase);
    const bool whole = keepsAspect(client, normalHints, AspectReading::Whole);
    if (pastBase != whole) return pastBase ? AspectReading::PastBase : AspectReading::Whole;
    // Measured: these two hold a window to the ratio of its whole client area, whatever its base.
    static const QStringList kWhole{QStringLiteral("Mutter"), QStringLiteral("GNOME Shell"),
                                    QStringLiteral("Metacity")};
    return kWhole.contains(managerName) ? AspectReading::Whole : AspectReading::PastBase;
}

bool inManagerTile(bool maximised, const QRect& frame, const QRect& workArea, const QList<quint32>& normalHints) {
    if (maximised) return true;
    // Without a work area there is nothing to compare the frame with, so only the maximised flag
    // can give true.
    if (workArea.isEmpty()) return false;
    return frameReached(frame, workArea, normalHints) || KwinQuickTiles::tileOf(frame, workArea, normalHints);
}

bool takesSize(const QSize& client, const QList<quint32>& normalHints) {
    constexpr quint32 kMinSize = 16;
    if (normalHints.size() < 9) return true;
    const WindowSizeHints hints = sizeHints(normalHints);
    const qint64 width = qMax(0, client.width()), height = qMax(0, client.height());
    // Checked only where the client set a minimum itself, because sizeHints fills in the base size
    // otherwise and that is no limit here.
    if ((normalHints[0] & kMinSize) && (width < hints.minimum.width() || height < hints.minimum.height())) return false;
    if (width > hints.maximum.width() || height > hints.maximum.height()) return false;
    // Either reading is enough, as the caller does not say which one the window manager follows.
    // Resize steps are not checked.
    return keepsAspect(client, normalHints, AspectReading::PastBase) ||
           keepsAspect(client, normalHints, AspectReading::Whole);
}

namespace {
QByteArray untilNul(const QByteArray& value) {
    const qsizetype nul = value.indexOf('\0');
    return nul < 0 ? value : value.left(nul);
}
}  // namespace

namespace {
// The start of the title up to its first NUL and at most kMaxTitleBytes, cut before a UTF-8
// character that the cap would split.
QByteArray cappedUtf8(const QByteArray& value) {
    QByteArray text = untilNul(value);
    if (text.size() <= kMaxTitleBytes) return text;
    // text[end] is the first byte left out, and it exists because the text is longer than the cap.
    // While it has the form 10xxxxxx it continues a character begun earlier, so the cut moves back
    // to that character's first byte and drops the character whole.
    qsizetype end = kMaxTitleBytes;
    while (end > 0 && (quint8(text[end]) & 0xc0) == 0x80) --end;
    return text.left(end);
}
}  // namespace

// The compound text atom is not predefined, so its number has to be passed in. Zero means there is
// none, and must not match a property whose type is zero too.
LegacyEncoding legacyEncoding(quint32 type, quint32 compoundTextAtom) {
    constexpr quint32 kStringAtom = 31;  // predefined by the core protocol
    if (type == kStringAtom) return LegacyEncoding::Latin1;
    if (type != 0 && type == compoundTextAtom) return LegacyEncoding::CompoundText;
    return LegacyEncoding::Utf8;
}

// The older property is read only when the first is empty up to its first NUL. The cap may cut
// compound text inside a character, which the decoder then shows as one replacement mark.
QString title(const QByteArray& netWmName, const QByteArray& wmName, LegacyEncoding wmNameEncoding) {
    const QByteArray net = cappedUtf8(netWmName);
    if (!net.isEmpty()) return QString::fromUtf8(net);
    switch (wmNameEncoding) {
    case LegacyEncoding::Latin1: return QString::fromLatin1(untilNul(wmName).left(kMaxTitleBytes));
    case LegacyEncoding::CompoundText: return decodeCompoundText(untilNul(wmName).left(kMaxTitleBytes));
    case LegacyEncoding::Utf8: break;
    }
    return QString::fromUtf8(cappedUtf8(wmName));
}

namespace {
constexpr char kEscape = 0x1b;
constexpr QChar kUnreadable = QChar(0xfffd);

// ISO 8859-16's right half, which the system's converters lack (0xa0 upwards).
constexpr char16_t kLatin10[96] = {
    0x00a0, 0x0104, 0x0105, 0x0141, 0x20ac, 0x201e, 0x0160, 0x00a7, 0x0161, 0x00a9, 0x0218, 0x00ab,
    0x0179, 0x00ad, 0x017a, 0x017b, 0x00b0, 0x00b1, 0x010c, 0x0142, 0x017d, 0x201d, 0x00b6, 0x00b7,
    0x017e, 0x010d, 0x0219, 0x00bb, 0x0152, 0x0153, 0x0178, 0x017c, 0x00c0, 0x00c1, 0x00c2, 0x0102,
    0x00c4, 0x0106, 0x00c6, 0x00c7, 0x00c8, 0x00c9, 0x00ca, 0x00cb, 0x00cc, 0x00cd, 0x00ce, 0x00cf,
    0x0110, 0x0143, 0x00d2, 0x00d3, 0x00d4, 0x0150, 0x00d6, 0x015a, 0x0170, 0x00d9, 0x00da, 0x00db,
    0x00dc, 0x0118, 0x021a, 0x00df, 0x00e0, 0x00e1, 0x00e2, 0x0103, 0x00e4, 0x0107, 0x00e6, 0x00e7,
    0x00e8, 0x00e9, 0x00ea, 0x00eb, 0x00ec, 0x00ed, 0x00ee, 0x00ef, 0x0111, 0x0144, 0x00f2, 0x00f3,
    0x00f4, 0x0151, 0x00f6, 0x015b, 0x0171, 0x00f9, 0x00fa, 0x00fb, 0x00fc, 0x0119, 0x021b, 0x00ff,
};

// A character set one half (GL or GR) holds. Sets read through a converter get their bytes with
// the high bit set, in the converter's own form (EUC for the two-byte sets).
struct CharacterSet {
    enum Kind { Ascii, JisRoman, Kana, Latin1, Latin10, Converted, Unreadable } kind = Ascii;
    // Zero means that the characters vary in width or that the width is unknown; addSegment treats
    // both cases apart.
    int width = 1;              // bytes per character
    const char* codec = nullptr;  // for Converted
    bool supplementary = false;   // JIS X 0212: each character follows 0x8f in EUC-JP
    bool operator==(const CharacterSet&) const = default;
};

// ESC - F: a 96-character set, the right halves of ISO 8859.
CharacterSet set96(char final) {
    switch (final) {
    case 'A': return {CharacterSet::Latin1};
    case 'B': return {CharacterSet::Converted, 1, "ISO-8859-2"};
    case 'C': return {CharacterSet::Converted, 1, "ISO-8859-3"};
    case 'D': return {CharacterSet::Converted, 1, "ISO-8859-4"};
    case 'L': return {CharacterSet::Converted, 1, "ISO-8859-5"};
    case 'G': return {CharacterSet::Converted, 1, "ISO-8859-6"};
    case 'F': return {CharacterSet::Converted, 1, "ISO-8859-7"};
    case 'H': return {CharacterSet::Converted, 1, "ISO-8859-8"};
    case 'M': return {CharacterSet::Converted, 1, "ISO-8859-9"};
    case 'V': return {CharacterSet::Converted, 1, "ISO-8859-10"};
    case 'T': return {CharacterSet::Converted, 1, "ISO-8859-11"};
    case 'Y': return {CharacterSet::Converted, 1, "ISO-8859-13"};
    case '_': return {CharacterSet::Converted, 1, "ISO-8859-14"};
    case 'b': return {CharacterSet::Converted, 1, "ISO-8859-15"};
    case 'f': return {CharacterSet::Latin10};
    default: return {CharacterSet::Unreadable};
    }
}

// ESC ( F or ESC ) F: a 94-character set.
CharacterSet set94(char final) {
    switch (final) {
    case 'B': return {CharacterSet::Ascii};
    case 'J': return {CharacterSet::JisRoman};
    case 'I': return {CharacterSet::Kana};
    default: return {CharacterSet::Unreadable};
    }
}

// ESC $ ( F or ESC $ ) F: a set of 94 x 94 two-byte characters.
CharacterSet set94x94(char final) {
    switch (final) {
    case 'A': return {CharacterSet::Converted, 2, "EUC-CN"};
    case 'B': return {CharacterSet::Converted, 2, "EUC-JP"};
    case 'C': return {CharacterSet::Converted, 2, "EUC-KR"};
    case 'D': return {CharacterSet::Converted, 2, "EUC-JP", true};
    // Keeping the width at 2 gives one replacement mark for each character instead of one for each
    // byte.
    default: return {CharacterSet::Unreadable, 2};
    }
}

// An extended segment's set, by the X charset name it gives (registry-encoding).
CharacterSet extendedSet(const QByteArray& name, int width) {
    const QByteArray lower = name.toLower();
    if (lower.startsWith("iso8859-")) {
        // Gives the final byte that set96 expects: for "iso8859-15" the part is 15, kFinals[15] is
        // 'b', and set96('b') picks ISO-8859-15. Part 12 and numbers out of range fall through to
        // the names below and end as Unreadable.
        static const char kFinals[] = "?ABCDLGFHMVT?Y_bf";  // by part number; 12 was never made
        bool ok = false;
        const int part = lower.mid(8).toInt(&ok);
        if (ok && part >= 1 && part <= 16 && kFinals[part] != '?') return set96(kFinals[part]);
    }
    static const struct {
        const char* name;
        const char* codec;
    } kNamed[] = {
        {"big5-0", "Big5"}, {"big5hkscs-0", "Big5-HKSCS"}, {"gbk-0", "GBK"}, {"gb18030-0", "GB18030"},
        {"koi8-r", "KOI8-R"}, {"koi8-u", "KOI8-U"}, {"microsoft-cp1251", "windows-1251"},
    };
    for (const auto& known : kNamed)
        if (lower == known.name) return {CharacterSet::Converted, 0, known.codec};
    return {CharacterSet::Unreadable, width};
}

bool isControl(char32_t c) { return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7f && c < 0xa0); }

// UTF-8 as shown: controls other than tab and newline dropped, as everywhere in a title.
QString withoutControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!isControl(c.unicode())) out += c;
    return out;
}

// Builds the text in `out` while bytes that need a converter wait in m_run, so that a multi-byte
// character can be gathered first. Anything written straight to `out` must come after a flush(),
// or it would land ahead of the waiting characters.
class CompoundTextDecoding {
public:
    QString out;

    // One byte of a character in the set, read in GL or GR.
    void add(const CharacterSet& set, quint8 byte) {
        // GL and GR carry the same codes with the high bit clear or set. Dropping the bit lets one
        // set be read alike in either half.
        const quint8 code = byte & 0x7f;
        // Sets of 96 characters use the first and last positions, which sets of 94 leave out. In
        // GR, 0xa0 and 0xff are therefore characters of Latin1 but unreadable in JisRoman.
        const bool ninetySix = set.kind == CharacterSet::Latin1 || set.kind == CharacterSet::Latin10 ||
                               (set.kind == CharacterSet::Converted && set.width == 1);
        if (!ninetySix && (code == 0x20 || code == 0x7f)) {
            // Space in GL; no character of a 94-character set in GR.
            flush();
            out += byte == 0x20 ? QChar(' ') : kUnreadable;
            return;
        }
        switch (set.kind) {
        case CharacterSet::Ascii: flush(); out += QChar(code); return;
        case CharacterSet::JisRoman:
            flush();
            // JIS Roman differs from ASCII in two places: the yen sign replaces the backslash and
            // the overline replaces the tilde.
            out += code == '\\' ? QChar(0x00a5) : code == '~' ? QChar(0x203e) : QChar(code);
            return;
        case CharacterSet::Kana:
            flush();
            // The katakana codes run parallel to Unicode's halfwidth block: 0x31 gives 0xff61 +
            // 0x31 - 0x21 = 0xff71. Codes above 0x5f are unassigned.
            out += code <= 0x5f ? QChar(char16_t(0xff61 + code - 0x21)) : kUnreadable;
            return;
        case CharacterSet::Latin1: flush(); out += QChar(code | 0x80); return;
        // The index stays within 0 to 95 because callers pass only bytes whose low seven bits are
        // 0x20 or more.
        case CharacterSet::Latin10: flush(); out += QChar(kLatin10[(code | 0x80) - 0xa0]); return;
        case CharacterSet::Converted:
        case CharacterSet::Unreadable:
            // flush() converts the whole run with m_set, so a run must hold bytes of one set only.
            // A change of set inside a character leaves a replacement mark for the part already
            // read.
            if (!(m_set == set)) flush();
            m_set = set;
            m_run.append(char(code | 0x80));
            return;
        }
    }

    // Bytes of an extended segment, already in the set's own form.
    void addSegment(const CharacterSet& set, const QByteArray& bytes) {
        flush();
        // Such a codec mixes characters of different widths, so the bytes go to it whole and
        // unmasked; going through add() would set the high bit on each of them and spoil
        // single-byte characters.
        if (set.kind == CharacterSet::Converted && set.width == 0) {
            QStringDecoder decoder(set.codec);
            out += decoder.isValid() ? withoutControls(decoder.decode(bytes)) : QString(1, kUnreadable);
            return;
        }
        if (set.kind == CharacterSet::Unreadable) {
            // Rounds up, so that a cut last character gets its mark as well: 5 bytes of a two-byte
            // set give (5 + 1) / 2 = 3. With the width unknown, one mark stands for the whole
            // segment.
            out += QString(set.width > 0 ? (bytes.size() + set.width - 1) / set.width : 1, kUnreadable);
            return;
        }
        // A one-byte set written whole: ASCII below, the set's own half above.
        for (const char c : bytes) {
            const auto byte = quint8(c);
            if (byte >= 0xa0) {
                add(set, byte);
            } else if (byte >= 0x20 && byte < 0x7f) {
                flush();
                out += QChar(byte);
            }
        }
        flush();
    }

    // Decodes the bytes waiting for their set's converter.
    void flush() {
        if (m_run.isEmpty()) return;
        const int width = qMax(1, m_set.width);
        // Only complete characters are converted: of 5 bytes at width 2, 4 are used and the odd
        // one becomes a single mark below.
        const qsizetype whole = m_run.size() / width * width;
        if (m_set.kind == CharacterSet::Converted) {
            QByteArray bytes;
            for (qsizetype i = 0; i < whole; i += width) {
                // EUC-JP reaches JIS X 0212 by a 0x8f before each character: 0x30 0x21 is held in
                // the run as 0xb0 0xa1 and goes to the converter as 0x8f 0xb0 0xa1.
                if (m_set.supplementary) bytes.append(char(0x8f));
                bytes.append(m_run.constData() + i, width);
            }
            QStringDecoder decoder(m_set.codec);
            out += decoder.isValid() ? decoder.decode(bytes) : QString(whole / width, kUnreadable);
        } else {
            out += QString(whole / width, kUnreadable);
        }
        // A character the text ends inside of.
        if (whole < m_run.size()) out += kUnreadable;
        m_run.clear();
    }

private:
    CharacterSet m_set;
    QByteArray m_run;
};
}  // namespace

// Escape sequences choose the sets for bytes below 0x80 (GL) and from 0xa0 (GR), and other bytes
// are read through the current choice. The starting sets make plain Latin-1 text decode without an
// escape. Each pass moves `i` forward or leaves the loop, and a sequence cut off at the end just
// stops the decoding with what was read so far.
QString decodeCompoundText(const QByteArray& text) {
    CompoundTextDecoding decoding;
    CharacterSet left{CharacterSet::Ascii};    // GL
    CharacterSet right{CharacterSet::Latin1};  // GR
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const auto byte = quint8(text[i]);
        if (byte == quint8(kEscape)) {
            decoding.flush();
            // ESC % G: UTF-8 up to ESC % @ (or the end).
            if (i + 2 < size && text[i + 1] == '%' && text[i + 2] == 'G') {
                // The search starts after the three bytes of ESC % G. Nothing in between is taken
                // as a change of set, so both halves keep their sets afterwards.
                const qsizetype end = text.indexOf(QByteArray("\x1b%@", 3), i + 3);
                const qsizetype stop = end < 0 ? size : end;
                decoding.out += withoutControls(QString::fromUtf8(text.constData() + i + 3, stop - i - 3));
                i = end < 0 ? size : end + 3;
                continue;
            }
            // Other sequences: intermediate bytes 0x20-0x2f, then one final byte 0x30-0x7e.
            qsizetype j = i + 1;
            while (j < size && quint8(text[j]) >= 0x20 && quint8(text[j]) <= 0x2f) ++j;
            if (j >= size) break;
            const QByteArray intermediates = text.mid(i + 1, j - i - 1);
            const char final = text[j];
            i = j + 1;
            if (intermediates == "-") {
                right = set96(final);
            } else if (intermediates == "(") {
                left = set94(final);
            } else if (intermediates == ")") {
                right = set94(final);
            } else if (intermediates == "$" || intermediates == "$(") {
                // The form without the parenthesis is ISO 2022's short one, as in ESC $ B, and
                // also means GL.
                left = set94x94(final);
            } else if (intermediates == "$)") {
                right = set94x94(final);
            } else if (intermediates == "%/" && final >= '0' && final <= '4') {
                // An extended segment: two length bytes (7 bits each), the charset's name, STX, text.
                if (i + 1 >= size) break;
                // Length bytes 0x81 0x85 give 1 * 128 + 5 = 133. The count starts after these two
                // bytes and covers the charset name, the STX and the text.
                const qsizetype length = qsizetype(quint8(text[i]) & 0x7f) * 128 + (quint8(text[i + 1]) & 0x7f);
                const QByteArray segment = text.mid(i + 2, length);
                // Moves past the segment before it is looked into, so one without an STX is
                // skipped whole. A length beyond the end is cut to what is there.
                i = qMin(size, i + 2 + length);
                const qsizetype stx = segment.indexOf('\x02');
                if (stx < 0) continue;
                // The final byte tells the width: '1' to '4' are bytes per character and '0' is a
                // varying width.
                decoding.addSegment(extendedSet(segment.left(stx), final - '0'), segment.mid(stx + 1));
            }
            continue;
        }
        if (byte == 0x9b) {
            // A direction sequence (CSI … ]): skipped.
            decoding.flush();
            qsizetype j = i + 1;
            while (j < size && text[j] != ']') ++j;
            // Without a closing bracket `i` passes the end, and the rest of the text is dropped.
            i = j + 1;
            continue;
        }
        if (byte >= 0xa0) {
            decoding.add(right, byte);
        } else if (byte >= 0x20 && byte < 0x7f) {
            decoding.add(left, byte);
        } else if (byte == '\t' || byte == '\n') {
            decoding.flush();
            decoding.out += QChar(byte);
        }
        // Bytes that no branch took, the other controls and 0x7f to 0x9f, are left out of the
        // text.
        ++i;
    }
    decoding.flush();
    return decoding.out;
}

// WM_CLASS holds two strings, each ended by a NUL: "xterm\0XTerm\0" splits into "xterm", "XTerm"
// and an empty rest that is ignored. A missing part gives an empty string.
QPair<QString, QString> wmClass(const QByteArray& value) {
    const QList<QByteArray> parts = value.split('\0');
    const QString instance = parts.size() > 0 ? QString::fromLocal8Bit(parts[0]) : QString();
    const QString className = parts.size() > 1 ? QString::fromLocal8Bit(parts[1]) : QString();
    return {instance, className};
}

QString applicationId(const QByteArray& gtkApplicationId, const QByteArray& kdeDesktopFile) {
    QByteArray id = gtkApplicationId.isEmpty() ? kdeDesktopFile : gtkApplicationId;
    if (const qsizetype nul = id.indexOf('\0'); nul >= 0) id.truncate(nul);
    return QString::fromUtf8(id);
}

}  // namespace EwmhFacts

// The first labels must agree, ignoring case, and so must the full names unless one of them has no
// domain: "pc" matches "PC.lan", but "pc.lan" does not match "pc.home". An empty name on either
// side matches nothing.
bool EwmhFacts::namesThisHost(const QByteArray& clientMachine, const QString& hostName) {
    const qsizetype end = clientMachine.indexOf('\0');
    const QString machine = QString::fromLatin1(end < 0 ? clientMachine : clientMachine.left(end)).trimmed();
    if (machine.isEmpty() || hostName.isEmpty()) return false;
    const QString shortMachine = machine.section(u'.', 0, 0), shortHost = hostName.section(u'.', 0, 0);
    return shortMachine.compare(shortHost, Qt::CaseInsensitive) == 0 &&
           (machine.compare(hostName, Qt::CaseInsensitive) == 0 || !machine.contains(u'.') || !hostName.contains(u'.'));
}

qint32 EwmhFacts::processOf(quint32 serverPid, quint32 netWmPid, const QByteArray& clientMachine,
                            const QString& hostName) {
    // A property that is empty or starts with a NUL counts as no name. The server's process id is
    // then still accepted, but the client's own claim is not, as nothing ties it to this machine.
    const bool named = !clientMachine.isEmpty() && clientMachine.at(0) != '\0';
    // A client on another host gets 0 even when the server reports a process, since with a
    // forwarded connection that may be the local forwarder.
    if (named && !namesThisHost(clientMachine, hostName)) return 0;
    // The server's figure goes before the client's claim. Zero or a number beyond qint32 counts as
    // unknown and lets the claim be tried.
    if (serverPid > 0 && serverPid <= quint32(std::numeric_limits<qint32>::max())) return qint32(serverPid);
    if (!named || netWmPid == 0 || netWmPid > quint32(std::numeric_limits<qint32>::max())) return 0;
    return qint32(netWmPid);
}

// Calls processOf with one source zeroed at a time to keep the two apart. On this host, a server
// figure of 500 and a claim of 700 give process 500, namedProcess 700 and serverProcess 500.
WindowIdentity EwmhFacts::identityOf(quint64 window, quint32 client, quint32 serverPid, quint32 netWmPid,
                                     const QByteArray& clientMachine, const QString& hostName) {
    WindowIdentity identity;
    identity.window = window;
    identity.client = client;
    identity.process = processOf(serverPid, netWmPid, clientMachine, hostName);
    identity.namedProcess = namesThisHost(clientMachine, hostName) ? processOf(0, netWmPid, clientMachine, hostName) : 0;
    identity.serverProcess = processOf(serverPid, 0, clientMachine, hostName);
    return identity;
}
