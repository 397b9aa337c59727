// libFuzzer target: servers.json as the scanner finds its records, in pieces cut anywhere, and as
// the store loads it from a file.
#include "FuzzInput.h"
#include "ssh/SSHServer.h"
#include "ssh/SSHServerStore.h"
#include "ssh/ServerListScanner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Scan {
    QList<QByteArray> records;
    bool whole = false;
    bool operator==(const Scan&) const = default;
};

Scan scan(QByteArrayView bytes, qsizetype pieceBytes) {
    Scan out;
    ServerListScanner scanner([&](QByteArrayView text) {
        out.records << text.toByteArray();
        const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray());
        return doc.isObject() && SSHServer::fromJson(doc.object()).has_value();
    });
    FuzzInput::inPieces(bytes, pieceBytes, [&](QByteArrayView piece) { scanner.add(piece); });
    out.whole = scanner.finish();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input(data, size);
    input.sameWholeAndInPieces(scan);
    // The store reads the same bytes from its file, and writes back what it read.
    static QTemporaryDir dir;
    const QString path = dir.path() + "/servers.json";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(input.bytes.data(), input.bytes.size());
    }
    SSHServerStore store(path);
    const SSHServerStore::Loaded loaded = store.load();
    // A whole list whose every record reads is loaded as it is, and nothing is set aside.
    if (loaded.state == SSHServerStore::State::loaded && !loaded.someSkipped && !loaded.asidePath.isEmpty())
        std::abort();
    // What was loaded is written and read back the same.
    if (loaded.state == SSHServerStore::State::loaded && !store.save(loaded.servers)) {
        SSHServerStore again(path);
        const SSHServerStore::Loaded back = again.load();
        if (back.state != SSHServerStore::State::loaded || back.someSkipped || back.servers != loaded.servers)
            std::abort();
    }
    // Set-aside copies would pile up, one per input.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.path() + "/" + name);
    return 0;
}
