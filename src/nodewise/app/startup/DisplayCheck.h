#pragma once

// Whether the window system the editor would use answers, checked before the application object
// is made: without one, Qt ends the process with a message that sends the user the wrong way
// ("reinstalling the application may fix this problem").

#include <QString>

// Empty when a display is there (or a platform was chosen that needs none, such as offscreen);
// otherwise a message for the user that says what is missing and what to do.
QString DisplayProblem();
