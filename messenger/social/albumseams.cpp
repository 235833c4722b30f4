/*
 * Holds the one shared photo viewer opener, empty until assigned.
 */
#include "albumseams.h"

std::function<void(const TPhotoViewRequest &)> &OpenPhotoViewerProc()
{
    static std::function<void(const TPhotoViewRequest &)> f;
    return f;
}
