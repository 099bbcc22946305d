#pragma once
// Reading JSON by dotted paths: "thumbnail.thumbnails[0].url" names member
// "thumbnail", then member "thumbnails", then its element 0, then "url".

#include <QJsonValue>
#include <QString>
#include <optional>

// The value at Path below Root, or nothing when any step is missing.
std::optional<QJsonValue> JsonPathValue(const QJsonValue& Root, const QString& Path);

// A value as plain text: a string without quotes, "true"/"false", a number
// as written (integers without decimals), "null", objects and arrays as
// compact JSON.
QString JsonText(const QJsonValue& Value);
