# Writes the SVG sources of the recorder bar's and the recording panels' icons
# below the given folder (render them with media/editor/resources/src/render.cxx):
#   python3 make_recorder_svgs.py $PWD
import os, sys
out = sys.argv[1]
def w(rel, size, body):
    p = os.path.join(out, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    open(p, 'w').write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{size[0]}" height="{size[1]}" viewBox="0 0 {size[0]} {size[1]}">{body}</svg>\n')
blue, dark, grey, red = '#51b1db', '#2d8cbe', '#bebebe', '#ef3131'
def disc(c): return f'<circle cx="14" cy="14" r="13.5" fill="{c}"/>'
S = 'homework/homework/summary/'
bars = '<rect x="9.5" y="8" width="3" height="12" fill="#fff"/><rect x="15.5" y="8" width="3" height="12" fill="#fff"/>'
for suf, c in [('', blue), ('_click', dark), ('_disable', grey)]:
    w(S + f'record{suf}.svg', (28, 28), disc(red if suf == '' else c) + '<circle cx="14" cy="14" r="5.5" fill="#fff"/>')
    w(S + f'retake{suf}.svg', (28, 28), disc(c) + '<path d="M20.5 14 A6.5 6.5 0 1 1 17.2 8.3" fill="none" stroke="#fff" stroke-width="2.4"/><path d="M15.5 4.5 L22 7 L17 11.5 Z" fill="#fff"/>')
    w(S + f'save{suf}.svg', (28, 28), disc(c) + '<rect x="9" y="9" width="10" height="10" rx="1" fill="#fff"/>')
    w(S + f'play{suf}.svg', (28, 28), disc(c) + '<path d="M11 8 L21 14 L11 20 Z" fill="#fff"/>')
for suf, c in [('', blue), ('_click', dark)]:
    w(S + f'pause{suf}.svg', (28, 28), disc(c) + bars)
    w(S + f'playPause{suf}.svg', (28, 28), disc(c) + bars)
g = '#e0e0e0'
w('question/question/question_mic.svg', (10, 15), f'<rect x="2.5" y="0.5" width="5" height="9" rx="2.5" fill="{g}"/><path d="M1 6.5 A4 4 0 0 0 9 6.5" fill="none" stroke="{g}" stroke-width="1.2"/><rect x="4.4" y="10.5" width="1.2" height="3" fill="{g}"/><rect x="2" y="13.5" width="6" height="1.2" fill="{g}"/>')
w('homework/homework/leaved_message.svg', (28, 28), '<path d="M4 6 H24 V19 H12 L7 24 L8 19 H4 Z" fill="#56c2eb"/><rect x="8" y="10" width="12" height="1.6" fill="#fff"/><rect x="8" y="14" width="8" height="1.6" fill="#fff"/>')
w('main/main/button_min.svg', (24, 24), '<rect x="6" y="11" width="12" height="2" fill="#fff" fill-opacity="0.8"/>')
w('main/main/button_min_hover.svg', (24, 24), '<rect x="6" y="11" width="12" height="2" fill="#fff"/>')
