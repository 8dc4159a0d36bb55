#pragma once

/// Whether `code_point` is of the Unicode general category Cc (controls), Cf (format
/// characters: zero-width and direction marks, the byte-order mark), Zs (space separators, the
/// ASCII space among them), Zl or Zp (line and paragraph separators), has the property
/// Default_Ignorable_Code_Point (the Hangul fillers, variation selectors), or is U+2800, the
/// blank braille pattern. None of them shows as what it is: a terminal acts on a control, and a
/// reader or a tokenizer sees a blank, a break or nothing at all where the agent sees one more
/// character.
bool IsRefusedCodePoint(char32_t code_point);
