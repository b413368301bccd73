// What one autosave costs the UI thread: a draft written whole and synced (QSaveFile and the
// folder's fsync), and the drafts read back at a start. A full window: a long body, many
// attachments and the longest voice message.

#include "DraftStore.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

Draft FullDraft(std::size_t bodyBytes)
{
    Draft draft;
    draft.id = DraftStore::NewId();
    draft.fromText = "Me <me@example.org>";
    draft.senderAddress = "me@example.org";
    draft.to = "alice@example.org; bob@example.org";
    draft.subject = "Grüße";
    for (std::size_t i = 0; draft.body.size() < bodyBytes; ++i)
        draft.body += "Line " + std::to_string(i) + " of the message, with ä and é.\r\n";
    for (int i = 0; i < 50; ++i)
        draft.attachments.push_back("/home/me/files/attachment " + std::to_string(i) + ".pdf");
    draft.voiceWave.assign(58000 + 58, '\x80');
    return draft;
}

void SaveDraft(benchmark::State& state)
{
    QTemporaryDir folder;
    const DraftStore store(folder.path() + "/drafts");
    const Draft draft = FullDraft(static_cast<std::size_t>(state.range(0)));
    QString error;
    for (auto _ : state)
        if (!store.Save(draft, &error))
            state.SkipWithError(error.toStdString().c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(draft.body.size()));
}
BENCHMARK(SaveDraft)->Arg(1 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

void ListDrafts(benchmark::State& state)
{
    QTemporaryDir folder;
    const DraftStore store(folder.path() + "/drafts");
    QString error;
    for (int i = 0; i < state.range(0); ++i)
        store.Save(FullDraft(4 << 10), &error);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Orphans());
}
BENCHMARK(ListDrafts)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
