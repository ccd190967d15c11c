#pragma once
// What the media files may tell the user: a modal box with one OK button. The main window
// implements it; tests record it. Wherever a media object takes a pointer to one, null means
// silent.

#include <string>

namespace revazavu {

class MediaUi {
public:
    virtual ~MediaUi() = default;
    virtual void showMessage(const std::string& text) = 0;
};

} // namespace revazavu
