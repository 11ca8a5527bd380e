#pragma once

#include "profile.h"

#include <QString>

#include <cstdint>

struct HttpAnswer;

// A sign-in answer.
struct TResults {
    std::int32_t status = 0;
    QString path;
    QString firstName;
    QString lastName;
    QString company;
    QString access;
};

// Reads the sign-in answer's members in order: "status" into `results`, then "path", "firstName",
// "lastName", "company" and "type" into the profile. Stops at the first member that is missing or of the
// wrong kind and returns false; the members read before it keep their new values. An answer that is not a
// JSON object, or that answerDocument() refuses (too large, too deep, broken), returns false and changes
// nothing. Never throws.
bool readSignInAnswer(const HttpAnswer& answer, TResults& results, Tprofile& profile);
