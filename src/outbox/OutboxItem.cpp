/*
 * Converts an outbox item to and from its JSON envelope text, with names for its security mode and
 * its state. ToJson writes every field except the id, which FromJson takes from its caller.
 * FromJson accepts only an object with the same format version and a known security mode and
 * state. Any other missing field becomes empty or zero.
 */
#include "OutboxItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// FromJson rejects any other version, including a missing one, which reads as 0.
constexpr int kFormatVersion = 1;

QJsonArray ToArray(const RecipientList& list)
{
    QJsonArray array;
    for (const std::string& address : list)
        array.append(QString::fromStdString(address));
    return array;
}

RecipientList FromArray(const QJsonValue& value)
{
    RecipientList list;
    // A missing or non-array value gives an empty list, and entries that are not strings become
    // empty addresses.
    for (const QJsonValue& address : value.toArray())
        list.push_back(address.toString().toStdString());
    return list;
}

const char* SecurityName(SmtpSecurity mode)
{
    switch (mode) {
    case SmtpSecurity::StartTls:
        return "starttls";
    case SmtpSecurity::Tls:
        return "tls";
    // None leaves the switch, so a value outside the enum also reads "none".
    case SmtpSecurity::None:
        break;
    }
    return "none";
}

std::optional<SmtpSecurity> SecurityFromName(const QString& name)
{
    if (name == u"none")
        return SmtpSecurity::None;
    if (name == u"starttls")
        return SmtpSecurity::StartTls;
    if (name == u"tls")
        return SmtpSecurity::Tls;
    return std::nullopt;
}

std::optional<OutboxState> StateFromName(const QString& name)
{
    // Uses OutboxStateName, so reading and writing share one spelling of each state.
    for (const OutboxState state : {OutboxState::Queued, OutboxState::Failed, OutboxState::Uncertain})
        if (name == QLatin1String(OutboxStateName(state)))
            return state;
    return std::nullopt;
}

std::string Text(const QJsonObject& object, const char* key)
{
    // A missing or non-string value gives an empty string.
    return object.value(QLatin1String(key)).toString().toStdString();
}
} // namespace

const char* OutboxStateName(OutboxState state)
{
    switch (state) {
    case OutboxState::Failed:
        return "failed";
    case OutboxState::Uncertain:
        return "uncertain";
    case OutboxState::Queued:
        break;
    }
    return "queued";
}

std::string OutboxItem::RecipientsText() const
{
    std::string text;
    // To first, then Cc, then Bcc, each in list order. For example, To {a@x} with Bcc {b@y} gives
    // "a@x, b@y".
    for (const RecipientList* list : {&envelope.to, &envelope.cc, &envelope.bcc})
        for (const std::string& address : *list)
            text += (text.empty() ? "" : ", ") + address;
    return text;
}

QByteArray OutboxItem::ToJson() const
{
    const SmtpSecurityOptions& security = envelope.security;
    // Of the security settings, only the mode, CA file, fingerprint and user name are written; the
    // password never reaches the envelope.
    const QJsonObject object{
        {"version", kFormatVersion},
        {"sender", QString::fromStdString(envelope.senderAddress)},
        {"server", QString::fromStdString(envelope.serverName)},
        {"to", ToArray(envelope.to)},
        {"cc", ToArray(envelope.cc)},
        {"bcc", ToArray(envelope.bcc)},
        {"security", SecurityName(security.mode)},
        {"caFile", QString::fromStdString(security.caFile)},
        {"trustedFingerprint", QString::fromStdString(security.trustedFingerprint)},
        {"user", QString::fromStdString(security.userName)},
        {"subject", QString::fromStdString(subject)},
        {"messageId", QString::fromStdString(messageId)},
        {"size", static_cast<qint64>(size)},
        {"state", OutboxStateName(state)},
        {"attempts", attempts},
        {"nextTry", static_cast<qint64>(nextTry)},
        {"lastError", QString::fromStdString(lastError)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<OutboxItem> OutboxItem::FromJson(const QByteArray& json, const std::string& id)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // object() of a document that is not an object is empty, so the isObject check is what
    // decides.
    const QJsonObject object = document.object();
    if (!document.isObject() || object.value("version").toInt() != kFormatVersion)
        return std::nullopt;
    const auto mode = SecurityFromName(object.value("security").toString());
    const auto state = StateFromName(object.value("state").toString());
    if (!mode || !state)
        return std::nullopt;
    OutboxItem item;
    item.id = id;
    item.envelope.senderAddress = Text(object, "sender");
    item.envelope.serverName = Text(object, "server");
    item.envelope.to = FromArray(object.value("to"));
    item.envelope.cc = FromArray(object.value("cc"));
    item.envelope.bcc = FromArray(object.value("bcc"));
    item.envelope.security.mode = *mode;
    item.envelope.security.caFile = Text(object, "caFile");
    item.envelope.security.trustedFingerprint = Text(object, "trustedFingerprint");
    item.envelope.security.userName = Text(object, "user");
    item.subject = Text(object, "subject");
    item.messageId = Text(object, "messageId");
    // Both are read as 64-bit integers, matching the qint64 values ToJson writes.
    item.size = static_cast<std::uint64_t>(object.value("size").toInteger());
    item.state = *state;
    item.attempts = object.value("attempts").toInt();
    item.nextTry = object.value("nextTry").toInteger();
    item.lastError = Text(object, "lastError");
    return item;
}
