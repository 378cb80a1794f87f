// How kvt-prog tells a failure: the facade's last error with its text, then the error-context
// frames that the failed operations left.
#pragma once

class KP_Errors;

// "error CODE: TEXT", then each frame's name indented two blanks and its details four.
void PrintError(const KP_Errors& errors);
