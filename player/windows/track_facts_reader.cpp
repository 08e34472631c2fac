#include "track_facts_reader.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>

// What the reader and its workers share: the reader may be gone before a worker ends.
struct TTrackFactsReader::TShared {
    std::mutex Lock;
    TTrackFactsReader *Owner = nullptr; // cleared as the reader goes
};

namespace {

// One Read(): the worker's result and whether the caller still waits for it.
struct TOneRead {
    std::mutex Lock;
    std::condition_variable Done;
    std::optional<TTrackFacts> Facts;
    bool Abandoned = false; // the caller stopped waiting: the worker posts Late()
};

} // namespace

TTrackFactsReader::TTrackFactsReader(QObject *parent)
    : QObject(parent), FShared(std::make_shared<TShared>())
{
    FShared->Owner = this;
    ReadFacts = [](const QString &file) {
        return TTrackFacts{ReadTrackTags(file), ReadReplayGain(file)};
    };
    // Two at a time: one file whose reading takes long does not hold up the next.
    FPool.setMaxThreadCount(2);
    FPool.setExpiryTimeout(5000);
}

TTrackFactsReader::~TTrackFactsReader()
{
    {
        const std::lock_guard<std::mutex> hold(FShared->Lock);
        FShared->Owner = nullptr;
    }
    // Reads not yet started are dropped; a running one is bounded (see leading_tags.h)
    // and is waited for by the pool as it goes.
    FPool.clear();
}

std::optional<TTrackFacts> TTrackFactsReader::Read(const QString &file, int serial, int waitMs)
{
    auto one = std::make_shared<TOneRead>();
    FPool.start([one, shared = FShared, read = ReadFacts, file, serial] {
        TTrackFacts facts = read(file);
        {
            const std::lock_guard<std::mutex> hold(one->Lock);
            if (!one->Abandoned) {
                one->Facts = std::move(facts);
                one->Done.notify_all();
                return;
            }
        }
        const std::lock_guard<std::mutex> hold(shared->Lock);
        if (TTrackFactsReader *owner = shared->Owner) {
            // Queued: Late() reaches the reader's thread; a posted call to an object
            // deleted meanwhile is dropped with it (the owner's destructor waits for
            // this lock before it goes).
            QMetaObject::invokeMethod(
                owner, [owner, serial, facts] { emit owner->Late(serial, facts); },
                Qt::QueuedConnection);
        }
    });
    std::unique_lock<std::mutex> hold(one->Lock);
    if (one->Done.wait_for(hold, std::chrono::milliseconds(std::max(waitMs, 0)),
                           [&one] { return one->Facts.has_value(); }))
        return std::move(one->Facts);
    one->Abandoned = true;
    return std::nullopt;
}
