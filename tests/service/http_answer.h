#pragma once

#include "http_client.h"

#include <QByteArray>

// A successful answer of the service with this body, as the client hands it over.
inline HttpAnswer answer(const QByteArray& body, const QByteArray& type = "application/json")
{
    HttpAnswer a;
    a.status = 200;
    a.body = body;
    a.contentType = type;
    return a;
}
