#pragma once

// The GL viewport: the letterbox rectangle when widescreen is on, else the whole window.
void setLetterboxViewport();
