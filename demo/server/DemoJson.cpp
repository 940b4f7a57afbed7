/*
 * Loads JSON object files, puts a root URL into every string of a JSON tree, strips
 * underscore-prefixed keys before data is sent, and turns minute offsets into clock times and
 * their display text. Only readObject can fail; it reports through the error string and leaves
 * *out untouched in that case.
 */
#include "DemoJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

bool DemoJson::readObject(const QString &path, QJsonObject *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A file that parses but holds an array or a scalar is refused too, so callers can rely on
    // getting an object.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    *out = doc.object();
    return true;
}

// Walks the tree recursively: each string has every "{base}" occurrence replaced, and arrays and
// objects are rebuilt from their expanded children. Numbers, booleans and null come back
// unchanged. For example, "{base}/img/a.png" with base "B" becomes "B/img/a.png".
QJsonValue DemoJson::expand(const QJsonValue &value, const QString &base)
{
    if (value.isString()) {
        QString text = value.toString();
        text.replace(QStringLiteral("{base}"), base);
        return text;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &v : value.toArray())
            array.append(expand(v, base));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = expand(it.value(), base);
        return object;
    }
    return value;
}

QJsonObject DemoJson::visible(const QJsonObject &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.key().startsWith(QLatin1Char('_')))
            out.insert(it.key(), it.value());
    }
    return out;
}

QDateTime DemoJson::ago(int minutes)
{
    // The 64-bit multiply keeps large offsets from overflowing int; 90 minutes gives a time 5400
    // seconds before now.
    return QDateTime::currentDateTime().addSecs(-60LL * minutes);
}

QString DemoJson::timeText(const QDateTime &time)
{
    // Uses the local clock in 24-hour form, the text sent as the *_format fields.
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
