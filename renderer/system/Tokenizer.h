// Tokenisers for option, description and packet texts. All work in place on a
// writable text, replacing separators by terminators.
#pragma once

// The next token after any leading delimiters. A token that starts with a
// double quote runs to the closing quote (which is cut; what follows it up to
// the next delimiter is skipped); a double quote inside an unquoted token
// starts a part in which delimiters do not end the token. The token is null
// when nothing is left. Answers the position after the token, or null at the
// end of the text or after an unterminated quote.
char* nextToken(char* text, char** token, const char* delimiters);

// Up to max tokens into tokens (which needs max + 1 entries and ends with a
// null entry); answers the count.
int splitTokens(char* text, int max, char** tokens, const char* delimiters);

// Most tokens parseTokens takes; its array needs one entry more.
constexpr int MAX_TOKENS = 32;

// splitTokens with at most MAX_TOKENS tokens; answers 1 when fewer than the
// minimum were found, else 0.
int parseTokens(char* text, int minimum, const char* delimiters, int* count, char** tokens);

// The next argument: blanks and tabs are skipped; a quoted argument runs to its
// closing quote (none: the end); otherwise it ends at a comma, blank, tab,
// newline or carriage return. Blanks around one comma form one separator; two
// commas give an empty argument between them. The argument is null when the
// text is used up. Answers the position behind the separator.
char* nextArg(char* text, char** argument);

// Up to max arguments, ending with a null entry (max + 1 entries); answers the count.
int splitArgs(char* text, int max, char** arguments);

// The same without the closing null entry.
int splitArgsBare(char* text, int max, char** arguments);
