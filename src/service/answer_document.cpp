#include "answer_document.h"

#include "http_client.h"

#include <QLocale>

#include <algorithm>
#include <array>

namespace {

QString number(std::size_t n)
{
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(n));
}

// What the scan of a body found out about its shape.
struct Shape {
    bool tooDeep = false;
    std::size_t longestList = 0;
    std::size_t values = 0;
};

// Measures the nesting, the longest list and the number of values of a JSON text without parsing it,
// in one pass and fixed memory: brackets inside strings do not count. A text that is no valid JSON gets
// some measure all the same; the parser refuses it afterwards.
Shape shapeOf(const char* p, const char* end)
{
    struct Level {
        bool list = false;
        std::size_t elements = 0;
    };
    std::array<Level, maxAnswerDepth> levels;
    int depth = 0;
    bool inString = false;
    Shape shape;
    for (; p != end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\') {
                if (++p == end)
                    break;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        Level* top = depth > 0 ? &levels[depth - 1] : nullptr;
        if (top && top->list && top->elements == 0 && c != ']') {
            top->elements = 1;
            shape.longestList = std::max<std::size_t>(shape.longestList, 1);
            ++shape.values;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (depth == maxAnswerDepth) {
                shape.tooDeep = true;
                return shape;
            }
            levels[depth++] = {c == '[', 0};
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        case ':':
            ++shape.values;
            break;
        case ',':
            if (top && top->list) {
                ++top->elements;
                shape.longestList = std::max(shape.longestList, top->elements);
                ++shape.values;
            }
            break;
        default:
            break;
        }
    }
    return shape;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

QString answerFrom(const QString& address)
{
    return address.isEmpty() ? QStringLiteral("The answer")
                             : QStringLiteral("The answer from %1").arg(HttpClient::printable(address));
}

void throwTooManyRecords(const QString& address, std::size_t count, const QString& records)
{
    throw ServiceError(QStringLiteral("%1 holds %2 %3, more than the %4 the program reads; it was not read.")
                           .arg(answerFrom(address), number(count), records, number(maxAnswerRecords))
                           .toStdString());
}

std::optional<nlohmann::json> answerDocument(const HttpAnswer& answer, const QString& address, const QString& records)
{
    // Kept answers come from disk, not through the client's limit; a charset other than UTF-8 can make
    // the text longer than the body, so both are measured.
    const auto tooLarge = [&](qint64 size) {
        if (size > HttpClient::maxBodyBytes)
            throw ServiceError(
                QStringLiteral("%1 is larger than %2, more than any answer of the service should be; it was refused.")
                    .arg(answerFrom(address), QLocale::c().formattedDataSize(HttpClient::maxBodyBytes, 0,
                                                                             QLocale::DataSizeTraditionalFormat))
                    .toStdString());
    };
    tooLarge(answer.body.size());
    const QByteArray bytes = answer.utf8();
    tooLarge(bytes.size());

    const char* begin = bytes.constData();
    const char* const end = begin + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    const char* first = std::find_if_not(begin, end, isBlank);
    if (first == end)
        return std::nullopt;

    // Only a list or an object nests; anything else the parser takes or refuses on its own.
    if (*first == '[' || *first == '{') {
        const Shape shape = shapeOf(first, end);
        if (shape.tooDeep)
            throw ServiceError(
                QStringLiteral("%1 nests more than %2 levels deep, far deeper than any answer of the service; it "
                               "was refused.")
                    .arg(answerFrom(address))
                    .arg(maxAnswerDepth)
                    .toStdString());
        if (shape.longestList > maxAnswerRecords)
            throwTooManyRecords(address, shape.longestList, records);
        if (shape.values > maxAnswerValues)
            throw ServiceError(QStringLiteral("%1 holds more than %2 values, far more than any answer of the "
                                              "service; it was refused.")
                                   .arg(answerFrom(address), number(maxAnswerValues))
                                   .toStdString());
    }

    // The parser takes a NUL byte for the end of the text, and would read what comes before it alone.
    nlohmann::json doc = std::find(first, end, '\0') == end ? nlohmann::json::parse(first, end, nullptr, false)
                                                            : nlohmann::json(nlohmann::json::value_t::discarded);
    if (doc.is_discarded()) {
        if (answer.claimsJson())
            throw ServiceError(
                QString("The answer from %1 is not valid JSON").arg(HttpClient::printable(address)).toStdString());
        return std::nullopt;
    }
    return doc;
}
