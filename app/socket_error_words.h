// The operator's words for each Windows Sockets number the socket reports ("Refused" for
// 10061): the status line and the capture say them; the log keeps the number alone.
#pragma once

// "Socket error" for a number the socket does not report.
const char* socketErrorWords(int number);
