/*
 * Checks the removal of tracking parameters from links, and the stored form of the clipboard
 * extras settings. The cleaner takes raw text and returns either the shortened link or nothing
 * when it makes no change, so callers can tell the two apart. The settings go out to JSON and
 * back, then are read from hand-written JSON to pin which bad values fall back to a default and
 * which make the whole read fail.
 */
#include "clipboard/ClipboardExtrasConfiguration.h"
#include "clipboard/URLTrackingCleaner.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(URLTrackingCleaner, CleansLinksAndLeavesTheRestByteForByte) {
    struct Case {
        const char* input;
        const char* expected;  // nullptr: not cleaned
    };
    // The fixed part is 30 characters long, so 30 + 4066 makes a link of exactly 4096.
    const QString longLink = "https://a.com/?utm_source=x&q=" + QString(4096 - 30, 'a');
    const Case cases[] = {
        // tracking names, prefixes and case
        {"https://shop.com/p?id=7&fbclid=abc", "https://shop.com/p?id=7"},
        {"https://shop.com/p?utm_source=n&utm_medium=e&id=7", "https://shop.com/p?id=7"},
        {"https://shop.com/p?mtm_a=1&pk_b=2&hsa_c=3&keep=4", "https://shop.com/p?keep=4"},
        {"HTTPS://Shop.com/P?UTM_Source=n&Id=7", "HTTPS://Shop.com/P?Id=7"},
        {"https://shop.com/p?gclid=1&_ga=2", "https://shop.com/p"},
        // fragments and encoded characters
        {"https://docs.io/a%20b?x=%2Fy&utm_campaign=z#Sec%C3%B3", "https://docs.io/a%20b?x=%2Fy#Sec%C3%B3"},
        {"https://docs.io/?utm_term=z#top", "https://docs.io/#top"},
        {"https://u:p@docs.io:8443/p?a=1&&utm_id=2&b=%41", "https://u:p@docs.io:8443/p?a=1&&b=%41"},
        {"  https://shop.com/?fbclid=1 \n", "https://shop.com/"},
        // host rules, subdomains and look-alikes
        {"https://www.youtube.com/watch?v=dQw&si=abc&feature=share", "https://www.youtube.com/watch?v=dQw"},
        {"https://youtu.be/dQw?si=abc", "https://youtu.be/dQw"},
        {"https://open.spotify.com/track/1?si=x&pp=1", "https://open.spotify.com/track/1?pp=1"},
        {"https://x.com/a/status/1?s=20&t=abc", "https://x.com/a/status/1"},
        {"https://notyoutube.com/?si=1&v=2", nullptr},
        {"https://example.com/?si=1", nullptr},
        {"https://www.linkedin.com/in/a?trk=p&lipi=q", "https://www.linkedin.com/in/a"},
        {"https://www.tiktok.com/@a/video/1?is_from_webapp=1&_r=1", "https://www.tiktok.com/@a/video/1"},
        {"https://m.facebook.com/p?__tn__=R&id=1", "https://m.facebook.com/p?id=1"},
        // not a single http(s) link, or nothing to remove
        {"https://a.com/?x=1 https://b.com/?fbclid=1", nullptr},
        {"https://a.com/?fbclid=1\nhttps://b.com/", nullptr},
        {"ftp://a.com/?utm_source=1", nullptr},
        {"mailto:a@b.com?utm_source=1", nullptr},
        {"a.com/?utm_source=1", nullptr},
        {"https://a.com/?x=1", nullptr},
        {"https://a.com/path", nullptr},
        {"https://a.com/?", nullptr},
        {"https://a.com/#x?utm_source=1", nullptr},
        {"https:///?utm_source=1", nullptr},
        {"https://a.com/<b>?utm_source=1", nullptr},
    };
    for (const Case& c : cases) {
        const auto result = URLTrackingCleaner::clean(QString::fromUtf8(c.input));
        // Needs its own branch, since a null expected value turned into a string would give an
        // optional that holds an empty string, not nullopt.
        if (c.expected)
            EXPECT_EQ(result, std::optional<QString>(QString::fromUtf8(c.expected))) << c.input;
        else
            EXPECT_EQ(result, std::nullopt) << c.input;
    }
    // The length limit is inclusive: 4096 characters are cleaned, and one more makes the cleaner
    // refuse the link.
    EXPECT_TRUE(URLTrackingCleaner::clean(longLink.left(4096)).has_value());
    EXPECT_EQ(URLTrackingCleaner::clean(longLink.left(4096) + "b"), std::nullopt);
}

TEST(ClipboardExtrasConfiguration, StoredFormsAndTheirDefaults) {
    const ClipboardExtrasConfiguration defaults;
    const QJsonObject written = defaults.toJson();
    // A key added to the stored form changes this count, so the test has to change with it.
    EXPECT_EQ(written.size(), 9);
    EXPECT_EQ(written["autoClearScope"].toString(), "all");
    EXPECT_EQ(written["plainTextShortcut"].toObject()["modifiers"].toInt(), 2816);
    EXPECT_EQ(ClipboardExtrasConfiguration::fromJson(written), defaults);

    struct Case {
        const char* json;
        bool decodes;
        std::function<bool(const ClipboardExtrasConfiguration&)> check;
    };
    // Missing keys take their defaults and unknown keys are ignored. An unrecognised scope, even
    // one of the wrong type such as 4, falls back to all, while a wrong type for autoClear or a
    // fraction for autoClearSeconds rejects the whole document.
    const Case cases[] = {
        {R"({})", true, [](auto& c) { return c == ClipboardExtrasConfiguration{}; }},
        {R"({"autoClear": true, "autoClearSeconds": 3})", true,
         [](auto& c) { return c.autoClear && c.autoClearSeconds == 3 && c.plainTextPastes; }},
        {R"({"autoClearScope": "sometimes"})", true,
         [](auto& c) { return c.autoClearScope == ClipboardAutoClearScope::all; }},
        {R"({"autoClearScope": 4, "cleanLinks": true})", true,
         [](auto& c) { return c.autoClearScope == ClipboardAutoClearScope::all && c.cleanLinks; }},
        {R"({"autoClearScope": "sensitive", "extra": 1})", true,
         [](auto& c) { return c.autoClearScope == ClipboardAutoClearScope::sensitive; }},
        {R"({"autoClear": "yes"})", false, nullptr},
        {R"({"autoClearSeconds": 2.5})", false, nullptr},
        {R"({"plainTextShortcut": {"keyCode": 9}})", false, nullptr},
    };
    for (const Case& c : cases) {
        const auto decoded = ClipboardExtrasConfiguration::fromJsonData(c.json);
        // Stops before the call below: rows that must not decode have a null check, and calling an
        // empty std::function throws.
        ASSERT_EQ(decoded.has_value(), c.decodes) << c.json;
        if (decoded) {
            EXPECT_TRUE(c.check(*decoded)) << c.json;
        }
    }
}
