#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <deque>
#include <functional>
#include <map>

// Finds the records of a servers.json text handed over in pieces split anywhere, whatever its
// damage, in time linear in its length, holding only the text from the oldest object still open.
//
// A record is a JSON object that reads whole from its "{" and holds the nine keys of a server
// with values of their kinds (the last of a repeated key counts, as for Qt's reader). Every such
// object is offered in the order of where it starts, unless it lies within the last one offered;
// an object that is no record after all (a bad id, a fraction for the port) still covers what it
// holds. So every record that reads whole is found, wherever the damage around it: junk or a cut
// before it, a stray quote or bracket that swallows its first characters, no list at all.
//
// Every "{" begins a reading of its own. Readings that see the same character outside a string
// are in the same state above their own start, so they share one stack (a chain); those that see
// it inside a string are the other chain. So at most two chains run, each character costs each
// at most one step, and a break ends every reading of its chain at once.
class ServerListScanner {
public:
    // Decodes one candidate's text; false when it is no record after all.
    using Offer = std::function<bool(QByteArrayView text)>;
    explicit ServerListScanner(Offer offer) : m_offer(std::move(offer)) {}

    void add(QByteArrayView piece);
    // Ends the text: true when it was one whole list of records (a leading byte-order mark aside)
    // and nothing else.
    bool finish();

    // The characters the chains have stepped through so far, for tests of the cost.
    qint64 steps() const { return m_steps; }

private:
    enum class Expect : quint8 { value, valueOrEnd, keyOrEnd, key, colon, commaOrEnd };
    enum class Token : quint8 { none, string, scalar };
    enum class Strict : quint8 { before, open, afterComma, inElement, afterValue, done, damaged };

    // Eight bytes, as a file cut inside nested objects holds one every few bytes.
    struct Level {
        qint64 start : 48 = -1;  // where its "{" is; -1 for an array
        qint64 valid : 10 = 0;   // the record keys whose latest value is of the kind a record needs
        qint64 key : 6 = -1;     // the record key whose value comes next
    };
    struct Chain {
        // Empty: not running. In pieces, never moved: a file cut inside nested objects holds one per
        // object, and growing one block copied it and touched new pages at each doubling.
        std::deque<Level> levels;
        Expect expect = Expect::keyOrEnd;
        Token token = Token::none;
        bool escaped = false;
        bool inKey = false;
        qint64 keyStart = 0;
    };
    struct Candidate {
        qint64 end = 0;
        bool listElement = false;  // an element of the list read so far as whole
    };

    void run(QByteArrayView piece);
    bool step(Chain& chain, int slot, char c, qint64 at);
    bool close(Chain& chain, int slot, char c, qint64 at);
    void closed(int slot, qint64 start, qint64 end, bool record);
    void broke(int slot);
    void strictStep(char c, qint64 at, int slot);
    void offerReady(qint64 barrier);
    qint64 oldestOpen() const;
    QByteArrayView text(qint64 from, qint64 to) const;

    Offer m_offer;
    std::array<Chain, 2> m_chains;
    std::map<qint64, Candidate> m_ready;  // whole records waiting for older readings to end
    qint64 m_offeredEnd = 0;               // the end of the last record offered
    QByteArray m_text;                     // the text from m_base on
    qint64 m_base = 0;
    qint64 m_steps = 0;
    Strict m_strict = Strict::before;
    int m_markAt = 0;  // bytes of a leading byte-order mark seen
    qint64 m_elementStart = -1;
    int m_elementSlot = -1;
};
