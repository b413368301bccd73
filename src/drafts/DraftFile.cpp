/*
 * Turns a Draft into one indented JSON object and back. Encode writes a format tag, the version,
 * the id, the seven texts named in TextFields, the attachment list, the voice message as base64
 * when there is one, and the three window flags. Decode checks them in that order, stops at the
 * first bad one with its reason, and gives absent texts, lists and flags their defaults. Texts go
 * out through TextValue and come back through TextOf, so bytes that are not UTF-8 return
 * unchanged.
 */
#include "DraftFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>

namespace {
constexpr QLatin1StringView Format("zupemail-draft");
constexpr int Version = 1;
// Key and member pointer for each plain text field; Encode and Decode both walk this table, so a
// field added here is written and read under the same key.
const struct {
    const char* key;
    std::string Draft::*field;
} TextFields[] = {{"fromText", &Draft::fromText},
                  {"senderAddress", &Draft::senderAddress},
                  {"to", &Draft::to},
                  {"cc", &Draft::cc},
                  {"bcc", &Draft::bcc},
                  {"subject", &Draft::subject},
                  {"body", &Draft::body}};

// A text that is not UTF-8 (a file name in another encoding, say) keeps its bytes as base64.
QJsonValue TextValue(const std::string& text)
{
    const QByteArray bytes = QByteArray::fromStdString(text);
    // Valid UTF-8 is stored as a JSON string; anything else becomes {"base64": ...}, which TextOf
    // recognizes by its object form.
    if (QUtf8StringView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    return QJsonObject{{"base64", QString::fromLatin1(bytes.toBase64())}};
}

std::optional<QByteArray> Base64(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // A character outside the base64 alphabet makes decoding fail instead of being skipped, so a
    // damaged value is reported rather than shortened.
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<std::string> TextOf(const QJsonValue& value)
{
    // A missing key reads as an empty text; a value that is neither a string nor an object holding
    // a good base64 string counts as damaged.
    if (value.isUndefined())
        return std::string();
    if (value.isString())
        return value.toString().toStdString();
    if (value.isObject())
        if (const std::optional<QByteArray> bytes = Base64(value.toObject().value("base64")))
            return bytes->toStdString();
    return std::nullopt;
}

std::optional<bool> FlagOf(const QJsonValue& value, bool absent)
{
    // absent supplies the value for a missing key, so shorter files still decode; a present value
    // that is not a bool, such as 1, counts as damaged.
    if (value.isUndefined())
        return absent;
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<Draft> Fail(QString* error, const QString& reason)
{
    if (error != nullptr)
        *error = reason;
    return std::nullopt;
}
} // namespace

namespace DraftFile {

QByteArray Encode(const Draft& draft)
{
    QJsonObject object{{"format", Format}, {"version", Version}, {"id", TextValue(draft.id)}};
    for (const auto& text : TextFields)
        object.insert(QLatin1StringView(text.key), TextValue(draft.*text.field));
    QJsonArray attachments;
    for (const std::string& path : draft.attachments)
        attachments.append(TextValue(path));
    object.insert("attachments", attachments);
    // An empty voice message is left out rather than written as an empty string; Decode reads the
    // missing key as an empty vector.
    if (!draft.voiceWave.empty())
        object.insert("voiceWave",
                      QString::fromLatin1(
                          QByteArray(draft.voiceWave.data(), static_cast<qsizetype>(draft.voiceWave.size()))
                              .toBase64()));
    object.insert("fullWindow", draft.fullWindow);
    object.insert("voiceOpen", draft.voiceOpen);
    object.insert("attachOpen", draft.attachOpen);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<Draft> Decode(const QByteArray& bytes, QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return Fail(
            error,
            QStringLiteral("not a whole draft (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset));
    const QJsonObject object = document.object();
    if (!document.isObject() || object.value("format").toString() != Format)
        return Fail(error, QStringLiteral("not a draft file"));
    // A missing or non-numeric version reads as 0 and is refused like any other version.
    if (object.value("version").toInt() != Version)
        return Fail(error,
                    QStringLiteral("a draft of another version (%1)").arg(object.value("version").toInt()));

    Draft draft;
    const std::optional<std::string> id = TextOf(object.value("id"));
    // TextOf turns an absent id into an empty one, so absent and empty ids both end here.
    if (!id || id->empty())
        return Fail(error, QStringLiteral("a draft without its id"));
    draft.id = *id;
    for (const auto& field : TextFields) {
        const std::optional<std::string> text = TextOf(object.value(QLatin1StringView(field.key)));
        if (!text)
            return Fail(error, QStringLiteral("its %1 is damaged").arg(QLatin1StringView(field.key)));
        draft.*field.field = *text;
    }
    const QJsonValue attachments = object.value("attachments");
    // An absent list means no attachments; a present one must be an array whose every entry is a
    // non-empty text.
    if (!attachments.isUndefined() && !attachments.isArray())
        return Fail(error, QStringLiteral("its attachment list is damaged"));
    for (const QJsonValue& value : attachments.toArray()) {
        const std::optional<std::string> path = TextOf(value);
        if (!path || path->empty())
            return Fail(error, QStringLiteral("its attachment list is damaged"));
        draft.attachments.push_back(*path);
    }
    if (const QJsonValue voice = object.value("voiceWave"); !voice.isUndefined()) {
        // Only the plain string form is accepted, since Encode never writes the voice message
        // through TextValue.
        const std::optional<QByteArray> wave = Base64(voice);
        if (!wave)
            return Fail(error, QStringLiteral("its voice message is damaged"));
        draft.voiceWave.assign(wave->begin(), wave->end());
    }
    // These defaults match Draft's own initializers, so a file without flags opens the same window
    // as a new draft.
    const std::optional<bool> fullWindow = FlagOf(object.value("fullWindow"), true);
    const std::optional<bool> voiceOpen = FlagOf(object.value("voiceOpen"), false);
    const std::optional<bool> attachOpen = FlagOf(object.value("attachOpen"), false);
    if (!fullWindow || !voiceOpen || !attachOpen)
        return Fail(error, QStringLiteral("its window settings are damaged"));
    draft.fullWindow = *fullWindow;
    draft.voiceOpen = *voiceOpen;
    draft.attachOpen = *attachOpen;
    return draft;
}

} // namespace DraftFile
