#pragma once
// Modal message boxes headed by the application name; the system's one way of telling the user
// about failures. Each call blocks its thread until answered. Pass outside text as an argument
// ("%s"), never as the format.

// Notice with "OK".
void MBREAKT(const char* text);
// "OK"/"Cancel": true for OK; false when the text cannot be shown.
bool MBREAKABORT(const char* text);
// "Yes"/"No": true for Yes; false when the text cannot be shown.
bool MBREAKTYESNO(const char* text);

// Formatted notice; dropped while another one from here is open.
void QxMSGBOX(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool QxMSGBOXOKAY(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool QxMSGBOXYESNO(const char* format, ...) __attribute__((format(printf, 1, 2)));
