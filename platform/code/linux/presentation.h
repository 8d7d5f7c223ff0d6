// What the window's code (window.cpp) asks of the presentation of the screen
// image (presentation.cpp) when a window opens, changes size or closes. Not
// a public header.
#ifndef ZORV_PRESENTATION_H
#define ZORV_PRESENTATION_H

// The XImage that frames go through, and its pixel format.
void create_presentation(int width, int height);
// Detaches what the XImage does not own, then destroys it.
void destroy_ximage();
// The screen image's pixels are still the shared segment, rows as the XImage
// has them.
bool screen_in_segment();
// Recreates the screen image at the size, its pixels its own again first.
void resize_screen_image(int width, int height);

#endif
