/*
 * Runs the outbox command for scripts and returns its exit code: list prints each item as one
 * tab-separated line on standard output, flush runs an OutboxSender over all queued items inside a
 * local event loop and then reports each item the store still lists on standard error, and any
 * other action goes to the store's Retry or Delete for the named item.
 */
#include "OutboxCommand.h"

#include "OutboxSender.h"
#include "OutboxStore.h"

#include <QEventLoop>
#include <cstdio>

namespace {
void Error(const std::string& text)
{
    std::fprintf(stderr, "zup-host: %s\n", text.c_str());
}

// Tabs and line breaks would split a field of a list line.
std::string Field(std::string text)
{
    // Each tab or line break becomes one space, so a subject like "a\tb" stays in its own column.
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

int List(const OutboxStore& store)
{
    for (const OutboxItem& item : store.Items())
        std::printf("%s\t%s\t%s\t%s\t%s\n", item.id.c_str(), OutboxStateName(item.state),
                    Field(item.RecipientsText()).c_str(), Field(item.subject).c_str(),
                    Field(item.lastError).c_str());
    return 0;
}

int Flush(OutboxStore& store)
{
    OutboxSender sender(store);
    QEventLoop loop;
    OutboxSender::RunResult result;
    sender.SetFinished([&](const OutboxSender::RunResult& finished) {
        result = finished;
        loop.quit();
    });
    sender.Start(OutboxSender::Scope::AllQueued);
    // A quit called before exec has no effect, so the loop is entered only while the sender still
    // runs; otherwise it would wait for a quit that never comes.
    if (sender.IsRunning())
        loop.exec();
    for (const OutboxItem& item : store.Items())
        Error(item.id + " " + OutboxStateName(item.state) + ": " + item.lastError);
    // With nothing left the exit is 0; for example 2 delivered and 1 left prints that count and
    // gives 1.
    if (result.left == 0)
        return 0;
    Error(std::to_string(result.delivered) + " delivered, " + std::to_string(result.left) +
          " still in the outbox");
    return 1;
}

int Decide(OutboxStore& store, const std::string& id, bool retry)
{
    std::string error;
    // On failure the store's message replaces error and goes to standard error.
    if (retry ? store.Retry(id, &error) : store.Delete(id, &error))
        return 0;
    Error(error);
    return 1;
}
} // namespace

int RunOutboxCommand(const ScriptOptions& options, OutboxStore& store)
{
    const std::string id = options.outboxItem.toStdString();
    if (options.outboxAction == u"list")
        return List(store);
    if (options.outboxAction == u"flush")
        return Flush(store);
    // Any action other than list, flush or retry is taken as delete.
    return Decide(store, id, options.outboxAction == u"retry");
}
