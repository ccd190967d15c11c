#include "app/AppResources.h"

#include <QtGlobal>

// Outside any namespace, as the resource's own initialiser is.
static void InitRevazavuResources() {
    Q_INIT_RESOURCE(revazavu);
}

namespace revazavu {

void LoadAppResources() {
    static const bool loaded = (InitRevazavuResources(), true);
    (void)loaded;
}

} // namespace revazavu
