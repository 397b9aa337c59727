#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How the history's search reads text in the database: the trigram index's filter for a query,
// and the check of a stored body against it, both as ClipboardEntry::matchesSearch decides.
namespace ClipboardSearchText {

// The distinct trigrams of `query` as an FTS expression of quoted single tokens joined by AND,
// empty when the index cannot narrow this query (under three characters, a NUL, or a
// character the index folds otherwise than Qt).
QString trigramFilter(const QString& query);

// Makes the tables of case folds the first search would otherwise make (tens of milliseconds):
// called on the history's own thread once it has read the list.
void prepare();

// For a query of one or two characters that the index can narrow (no NUL or line break, no
// character the index folds otherwise than Qt): the query as the index folds it, in UTF-8, which
// is how every index term holding the query at its front begins. Empty for any other query.
QByteArray termStart(const QString& query);

// `query` as QString::contains(query, Qt::CaseInsensitive) finds it, in text held as UTF-8. An
// ASCII query, the common case, is looked for in the bytes as they lie (case-blind, or memmem
// when it has no letters); the text is decoded only when that fails and it holds
// a character that folds into ASCII. Other queries decode the text, unless it is ASCII and the
// query holds a character that no ASCII one folds to.
class Needle {
public:
    explicit Needle(const QString& query);
    bool foundIn(QByteArrayView text) const;

private:
    // The folded query in `text`, ASCII letters in either case. Sixteen places at a time where the
    // first two bytes fit (a letter's case is one bit: 0x20), each then compared whole.
    bool findAscii(QByteArrayView text) const;

    QString m_query;
    QByteArray m_folded;        // the ASCII query in lower case; null for any other query
    bool m_letters = false;     // the ASCII query holds a letter
    bool m_beyondAscii = false; // the other query holds a character no ASCII one folds to
};

}  // namespace ClipboardSearchText
