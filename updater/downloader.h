#pragma once
#include <string>

// Downloads address into the file at localPath over HTTP/1.1 on the wizard's socket, resuming
// from the local file's present size: a HEAD request gives the whole length, a GET with an open
// byte range the rest, appended block by block while the wizard shows the progress and handles
// its messages (so its abort and back buttons work). True when the file is complete or the part
// the server announced has come; false when the download failed (with a log line), when the
// server did not answer with a byte range, or when the user aborted. Throws nothing.
// Both texts are code page 936 bytes.
bool DownloadFile(const std::string& address, const std::string& localPath);

// The port every download connects to is 80; tests point it at their own server.
void setDownloadPortForTests(int port);
// The port downloads connect to: 80 unless a test set another.
int downloadPort();
