/*
 * Holds the signed-in flag and service address, and emits changed only when a setter actually
 * alters one of them.
 */
#include "session.h"

#include "service_commands.h"

Session::Session(QObject* parent) : QObject(parent) {}

void Session::setConnected(bool connected)
{
    if (connected == connected_)
        return;
    connected_ = connected;
    emit changed();
}

void Session::setAddress(const QString& domain, const QString& path)
{
    const QString url = serviceUrl(domain, path);
    if (url == url_)
        return;
    url_ = url;
    emit changed();
}
