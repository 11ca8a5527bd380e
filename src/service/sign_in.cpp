/*
 * Checks a sign-in answer's JSON and copies its status and text members into both the results and
 * the profile.
 */
#include "sign_in.h"

#include "answer_document.h"
#include "http_client.h"
#include "json_table.h"

#include <nlohmann/json.hpp>

#include <limits>

bool readSignInAnswer(const HttpAnswer& answer, TResults& results, Tprofile& profile)
{
    // An answer the bounded reading refuses is no sign-in, like any other that is not the expected one.
    std::optional<nlohmann::json> read;
    try {
        read = answerDocument(answer, {});
    } catch (const ServiceError&) {
        return false;
    }
    // An answer with no document, or one that is an array or scalar, counts as no sign-in.
    if (!read || !read->is_object())
        return false;
    const nlohmann::json& doc = *read;

    const auto status = doc.find("status");
    // A status of 1.0 fails here, because a float is not an integer even when its value is whole.
    if (status == doc.end() || !status->is_number_integer())
        return false;
    const auto n = status->get<std::int64_t>();
    // An out-of-range status returns false before results.status is touched.
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return false;
    results.status = static_cast<std::int32_t>(n);

    struct Member {
        const char* name;
        QString* result;
        QString* field;
    };
    const Member members[] = {
        {"path", &results.path, &profile.path},
        {"firstName", &results.firstName, &profile.firstName},
        {"lastName", &results.lastName, &profile.lastName},
        {"company", &results.company, &profile.company},
        {"type", &results.access, &profile.access},
    };
    for (const Member& m : members) {
        const auto it = doc.find(m.name);
        // Null, objects and arrays are refused; any other scalar, such as a number or a boolean,
        // is turned into text by jsonText.
        if (it == doc.end() || it->is_null() || it->is_object() || it->is_array())
            return false;
        *m.result = jsonText(*it);
        *m.field = *m.result;
    }
    return true;
}
