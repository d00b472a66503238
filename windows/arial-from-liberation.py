#!/usr/bin/python3
"""Writes Liberation Sans under the family name Arial, whose metrics it has, into a folder.

Windows has Arial, and the windows of Quindrel are laid out in it. Under wine, Qt's offscreen
platform reads the fonts of one folder and knows no substitutes, so the suites get Arial's
metrics from this copy.
    arial-from-liberation.py LIBERATION_FOLDER OUT_FOLDER
"""
import pathlib
import sys

from fontTools.ttLib import TTFont

source, out = (pathlib.Path(arg) for arg in sys.argv[1:3])
for style in ("Regular", "Bold", "Italic", "BoldItalic"):
    font = TTFont(source / f"LiberationSans-{style}.ttf")
    names = font["name"]
    subfamily = {"Regular": "Regular", "Bold": "Bold", "Italic": "Italic", "BoldItalic": "Bold Italic"}[style]
    for record in names.names:
        if record.nameID in (1, 16):
            names.setName("Arial", record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 4:
            full = "Arial" if style == "Regular" else f"Arial {subfamily}"
            names.setName(full, 4, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(f"Arial-{style}" if style != "Regular" else "ArialMT", 6, record.platformID, record.platEncID,
                          record.langID)
    font.save(out / f"Arial-{style}.ttf")
