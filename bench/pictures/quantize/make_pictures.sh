#!/bin/sh
# Makes the true-colour pictures of quantize_bench with ImageMagick 6 (convert): ImageMagick's
# built-in pictures (the drawing wizard:, logo:, the photograph rose:, the texture granite:,
# the colour cube netscape:), plasma fractals of fixed seeds, gradients, and pixel art of few
# colours scaled up without filtering. The PNGs are kept beside this script, so the bench does
# not need ImageMagick; run it again only to remake them (-strip keeps dates out of the files).
set -e
cd "$(dirname "$0")"
size=240x160
convert wizard: -resize "$size!" -depth 8 -strip PNG24:wizard.png
convert logo: -resize "$size!" -depth 8 -strip PNG24:logo.png
convert rose: -resize "$size!" -depth 8 -strip PNG24:rose.png
convert -size "$size" tile:granite: -depth 8 -strip PNG24:granite.png
convert netscape: -resize "$size!" -depth 8 -strip PNG24:netscape.png
convert -seed 1 -size "$size" plasma:fractal -depth 8 -strip PNG24:plasma.png
convert -seed 3 -size "$size" plasma:tomato-steelblue -depth 8 -strip PNG24:plasma_warm.png
convert -size "$size" gradient:navy-gold -depth 8 -strip PNG24:gradient.png
convert -size "$size" radial-gradient:white-darkgreen -depth 8 -strip PNG24:radial.png
# Hue across, saturation full, brightness falling from top to bottom.
convert -size 160x240 gradient: -rotate 90 \( -size "$size" xc:white \) \( -size "$size" gradient:white-black \) \
    -set colorspace HSB -combine -colorspace sRGB -depth 8 -strip PNG24:hues.png
convert rose: +dither -colors 24 -filter point -resize "$size!" -depth 8 -strip PNG24:pixel_rose.png
convert wizard: -resize '60x40!' +dither -colors 16 -filter point -resize "$size!" -depth 8 -strip PNG24:pixel_wizard.png
convert wizard: -resize '480x320!' -depth 8 -strip PNG24:wizard_480.png
