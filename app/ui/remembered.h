#pragma once
// Results worth keeping across paints and pages: looked up, or made once and kept.

#include <QCache>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>

// The value kept in `cache` under `key`, or else what `make` gives, kept at the cost
// `costOf` puts on it.
template <class Key, class T, class Make, class Cost>
T remembered(QCache<Key, T>& cache, const Key& key, Make&& make, Cost&& costOf) {
    if (const T* hit = cache.object(key)) return *hit;
    T made = make();
    const qsizetype cost = costOf(made);
    cache.insert(key, new T(made), cost);
    return made;
}

template <class Key, class T, class Make> T remembered(QCache<Key, T>& cache, const Key& key, Make&& make) {
    return remembered(cache, key, make, [](const T&) { return qsizetype(1); });
}

// The pixmap kept in the app's QPixmapCache under `key`, or else what `make` gives, kept.
template <class Make> QPixmap rememberedPixmap(const QString& key, Make&& make) {
    QPixmap pix;
    if (QPixmapCache::find(key, &pix)) return pix;
    pix = make();
    QPixmapCache::insert(key, pix);
    return pix;
}
