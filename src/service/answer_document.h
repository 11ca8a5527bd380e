#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>

struct HttpAnswer;

// How much of an answer the program reads. The service's answers nest two or three levels deep and hold
// at most a few hundred records of a few texts each; the bounds leave room for far more, and keep a
// damaged or hostile answer from taking the stack or the memory.
constexpr int maxAnswerDepth = 64;
constexpr std::size_t maxAnswerRecords = 10000;
// Every list element and object member counts: 10 000 requests of their seven texts stay well below it.
constexpr std::size_t maxAnswerValues = 400000;

// The JSON document an answer's body holds.
//
// - None for a body that is empty or only white space, and for one that is not JSON and whose content
//   type does not claim JSON either (an error page of a proxy, say): such an answer holds no records.
// - A UTF-8 byte-order mark before the document is skipped.
// - Throws ServiceError naming `address` (without its credentials) for a body larger than
//   HttpClient::maxBodyBytes, one nesting deeper than maxAnswerDepth, one with a list of more than
//   maxAnswerRecords elements (the message calls them `records`: "events", "requests"), or one of more
//   than maxAnswerValues values, whatever its content type; and for a body that claims JSON and is not
//   valid JSON: cut short, holding a NUL byte or bytes that are not UTF-8.
//
// The nesting is measured by a scan of the bytes before anything is parsed, without recursion, so no
// body can exhaust the stack. Needs no QCoreApplication.
std::optional<nlohmann::json> answerDocument(const HttpAnswer& answer, const QString& address,
                                             const QString& records = QStringLiteral("values"));

// "The answer from <address>", the address without its credentials; "The answer" when it is empty.
QString answerFrom(const QString& address);

// The error for a list of `count` records, more than maxAnswerRecords.
[[noreturn]] void throwTooManyRecords(const QString& address, std::size_t count, const QString& records);
