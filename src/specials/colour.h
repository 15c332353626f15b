// Colour: the colour stack, the global colour and page backgrounds, kept per
// page so that every page starts in the colour of document order whatever
// order the pages are printed in.
#pragma once

// Clears the colour state at the start of the run.
void init_colors();
// Restores the colour state recorded for the page at the start of which the
// DVI pass stands; with `output` set the page's colour is also written.
void restore_page_colors(int output);
// The colour specials: with `output` clear they only change the state (the
// scan before output), with it set they also write the colour.
void push_color(const char* text, int output);
void pop_color(int output);
void set_color(const char* text, int output);
// The page background from the page of the special on (scan only).
void set_background(const char* text);
