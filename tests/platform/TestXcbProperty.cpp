// The checked reading of an X property's value from a reply: never past what the reply carries.
#include "platform/linux/XcbSupport.h"

#include <cstring>
#include <vector>
#include <gtest/gtest.h>

namespace {

// A reply as it comes off the wire: the header, then `carried` bytes of value (zero-padded to 4),
// claiming `items` items of `format` bits.
std::vector<quint8> replyBytes(quint8 format, quint32 items, const QByteArray& carried, quint32 bytesAfter = 0) {
    // Rounds up to a multiple of 4, as X pads values: 5 bytes would take (5 + 3) / 4 * 4 = 8, and
    // 12 stay 12.
    const size_t padded = (size_t(carried.size()) + 3) / 4 * 4;
    std::vector<quint8> buffer(sizeof(xcb_get_property_reply_t) + padded, 0);
    auto* r = reinterpret_cast<xcb_get_property_reply_t*>(buffer.data());
    r->response_type = 1;
    r->format = format;
    // Counted in 4-byte units from what is carried, not from `items`, so a reply can claim 1000000
    // items here with a length of only 3.
    r->length = quint32(padded / 4);
    r->type = XCB_ATOM_CARDINAL;
    r->bytes_after = bytesAfter;
    r->value_len = items;
    if (!carried.isEmpty()) std::memcpy(buffer.data() + sizeof(xcb_get_property_reply_t), carried.constData(), carried.size());
    return buffer;
}

}  // namespace

TEST(XcbProperty, TakesTheItemsTheReplyCarriesUpToTheCap) {
    const QByteArray twelve("abcdefghijkl");
    struct Case {
        const char* name;
        quint8 format;
        quint32 items;
        QByteArray carried;
        qsizetype cap;
        QByteArray bytes;
        bool cut;
    };
    // With a cap of 10, two whole 4-byte items fit, so 8 bytes come back and the value counts as
    // cut. The 1000000 claimed items make 4000000 bytes, below their cap of 1 << 30, so there only
    // the carried length can stop the read.
    const Case cases[] = {
        {"32-bit items, counted once", 32, 3, twelve, 1 << 20, twelve, false},
        {"16-bit items", 16, 6, twelve, 1 << 20, twelve, false},
        {"bytes", 8, 12, twelve, 1 << 20, twelve, false},
        {"more items claimed than carried", 32, 1000000, twelve, 1 << 30, twelve, true},
        {"capped, whole items only", 32, 3, twelve, 10, "abcdefgh", true},
        {"a format X does not have", 24, 4, twelve, 1 << 20, {}, false},
        {"no items", 32, 0, {}, 1 << 20, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<quint8> buffer = replyBytes(c.format, c.items, c.carried);
        const XcbSupport::Property p =
            XcbSupport::propertyOf(reinterpret_cast<const xcb_get_property_reply_t*>(buffer.data()), c.cap);
        EXPECT_EQ(p.bytes, c.bytes);
        EXPECT_EQ(p.cut, c.cut);
        EXPECT_EQ(p.whole(), !c.cut);
    }
    // The size is given because the text holds zero bytes and would otherwise end at the first.
    // Its 8 bytes fit the cap of 64, so only the 4 bytes said to be left after them can make the
    // value not whole.
    std::vector<quint8> buffer = replyBytes(32, 2, QByteArray("\x01\0\0\0\x02\0\0\0", 8), 4);
    const XcbSupport::Property p = XcbSupport::propertyOf(reinterpret_cast<const xcb_get_property_reply_t*>(buffer.data()), 64);
    EXPECT_EQ(p.items32(), (QList<quint32>{1, 2}));
    EXPECT_FALSE(p.whole()) << "more is left on the server";
    EXPECT_EQ(XcbSupport::propertyOf(nullptr, 64).type, quint32(XCB_ATOM_NONE));
}
