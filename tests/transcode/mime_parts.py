#!/usr/bin/env python3
"""Reads a message with Python's email parser, as a strict MIME reader would.

Usage: mime_parts.py MESSAGE FOLDER

Writes each leaf part's decoded bytes to FOLDER/part-N and prints one line
per part: "attachment<TAB>filename<TAB>content-type<TAB>path<TAB>compat32
filename<TAB>plain name" or "text<TAB>content-type<TAB>path<TAB>charset",
then "defects<TAB>count" for the message, every part and their MIME
headers together, and "multipart<TAB>0 or 1" for the top level.

The compat32 filename is what the parser's older policy (still
message_from_bytes' default) takes; the plain name what a reader that knows
no RFC 2231 takes: the first plain filename= of Content-Disposition, else
the first plain name= of Content-Type.
"""
import email
import email.policy
import os
import re
import sys

MIME_HEADERS = ("Content-Type", "Content-Disposition", "Content-Transfer-Encoding")


def plain_parameter(value, attribute):
    if value is None:
        return None
    unfolded = re.sub(r"\r?\n[ \t]", " ", str(value))
    found = re.search(r';\s*' + attribute + r'\s*=\s*(?:"([^"]*)"|([^;\s"]+))', unfolded, re.IGNORECASE)
    return None if found is None else (found.group(1) if found.group(1) is not None else found.group(2))


def main():
    message_path, folder = sys.argv[1], sys.argv[2]
    with open(message_path, "rb") as f:
        raw = f.read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    old = email.message_from_bytes(raw, policy=email.policy.compat32)
    old_parts = [part for part in old.walk() if not part.is_multipart()]
    defects = len(message.defects)
    lines = ["multipart\t%d" % (1 if message.is_multipart() else 0)]
    index = 0
    for part in message.walk():
        defects += len(part.defects) if part is not message else 0
        defects += sum(len(part[name].defects) for name in MIME_HEADERS if part[name] is not None)
        if part.is_multipart():
            continue
        old_part = old_parts[index]
        path = os.path.join(folder, "part-%d" % index)
        index += 1
        with open(path, "wb") as out:
            out.write(part.get_payload(decode=True) or b"")
        if part.is_attachment():
            plain = plain_parameter(old_part.get("Content-Disposition"), "filename")
            if plain is None:
                plain = plain_parameter(old_part.get("Content-Type"), "name")
            lines.append("attachment\t%s\t%s\t%s\t%s\t%s" % (part.get_filename(), part.get_content_type(), path,
                                                             old_part.get_filename(), plain))
        else:
            lines.append("text\t%s\t%s\t%s" % (part.get_content_type(), path, part.get_param("charset") or ""))
    lines.append("defects\t%d" % defects)
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8", "surrogateescape"))


main()
