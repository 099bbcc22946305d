#pragma once
// The application-wide list of live cameras and the lookups on it.

#include <QString>
#include <memory>
#include <vector>

#include "core/VideoTypesUnit.h"

using TLiveCamList = std::vector<std::unique_ptr<TLiveCamRec>>;

// The cameras, once fetched; empty before that. Main thread.
extern TLiveCamList LiveCamList;

// The title of the first camera whose stream URL is Url exactly, or empty.
QString GetVideoLocation(const QString& Url);
