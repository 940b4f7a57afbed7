#!/usr/bin/env python3
"""Writes the SVG sources of the editor's icons; render.cxx turns them into the PNGs of editor.qrc."""
import os

W = 'stroke="#ffffff" stroke-width="2" fill="none" stroke-linecap="round" stroke-linejoin="round"'
D = 'stroke="#333333" stroke-width="2" fill="none" stroke-linecap="round" stroke-linejoin="round"'


def svg(size, body, w=None, h=None):
    w = w or size
    h = h or size
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{body}</svg>\n')


editor = {
    'EditorSelect': f'<path d="M6 3 L6 19 L10 15 L13 21 L15.5 20 L12.5 14 L18 14 Z" stroke="#ffffff" stroke-width="1.5" fill="#ffffff" stroke-linejoin="round"/>',
    'EditorPen': f'<path d="M4 20 L5 15 L16 4 L20 8 L9 19 Z M14 6 L18 10" {W}/>',
    'EditorRectangle': f'<rect x="4" y="6" width="16" height="12" {W}/>',
    'EditorTriangle': f'<path d="M12 4 L21 19 L3 19 Z" {W}/>',
    'EditorEllipse': f'<ellipse cx="12" cy="12" rx="9" ry="6.5" {W}/>',
    'EditorParallelogram': f'<path d="M8 6 L21 6 L16 18 L3 18 Z" {W}/>',
    'EditorLine': f'<path d="M4 20 L20 4" {W}/>',
    'EditorText': f'<path d="M5 5 L19 5 M12 5 L12 20 M9 20 L15 20" {W}/>',
    'EditorPolygon': f'<path d="M12 3 L21 10 L17 20 L7 20 L3 10 Z" {W}/>',
    'EditorPolyLine': f'<path d="M3 18 L8 7 L13 15 L17 5 L21 12" {W}/>',
    'EditorEraser': f'<path d="M3 16 L13 6 L20 13 L13 20 L7 20 Z M8 11 L15 18 M13 20 L21 20" {W}/>',
    'EditorArrow': f'<path d="M4 20 L19 5 M11 5 L19 5 L19 13" {W}/>',
    'EditorHook': f'<path d="M4 12 L10 18 L20 6" stroke="#ffffff" stroke-width="3" fill="none" stroke-linecap="round" stroke-linejoin="round"/>',
    'EditorImage': f'<rect x="3" y="5" width="18" height="14" {W}/><circle cx="8.5" cy="10" r="1.8" fill="#ffffff"/><path d="M4 18 L10 13 L13 16 L16 12 L20 17" {W}/>',
    'EditorDelete': f'<path d="M4 7 L20 7 M9 7 L9 4 L15 4 L15 7 M6 7 L7 20 L17 20 L18 7 M10 11 L10 16 M14 11 L14 16" {W}/>',
    'EditorClear': f'<path d="M5 20 L19 20 M7 16 L15 4 L19 7 L11 18 Z M5 13 L3 16" {W}/><path d="M3 20 L21 20" {W}/>',
    'EditorUndo': f'<path d="M9 5 L4 10 L9 15 M4 10 L14 10 A6 6 0 0 1 14 22" {W} transform="translate(0 -2)"/>',
    'EditorRedo': f'<path d="M15 5 L20 10 L15 15 M20 10 L10 10 A6 6 0 0 0 10 22" {W} transform="translate(0 -2)"/>',
}

text_edit = {
    'editundo': f'<path d="M9 5 L4 10 L9 15 M4 10 L14 10 A6 6 0 0 1 14 22" {D} transform="translate(0 -2)"/>',
    'editredo': f'<path d="M15 5 L20 10 L15 15 M20 10 L10 10 A6 6 0 0 0 10 22" {D} transform="translate(0 -2)"/>',
    'editcut': f'<circle cx="7" cy="18" r="3" {D}/><circle cx="17" cy="18" r="3" {D}/><path d="M9 16 L17 3 M15 16 L7 3" {D}/>',
    'editcopy': f'<rect x="8" y="8" width="12" height="13" {D}/><path d="M5 16 L4 16 L4 3 L15 3 L15 5" {D}/>',
    'editpaste': f'<rect x="5" y="5" width="14" height="16" {D}/><rect x="9" y="3" width="6" height="4" stroke="#333333" stroke-width="2" fill="#ffffff"/><path d="M8 12 L16 12 M8 16 L14 16" {D}/>',
    'filesave': f'<path d="M4 4 L17 4 L20 7 L20 20 L4 20 Z M8 4 L8 9 L15 9 L15 4 M7 20 L7 14 L17 14 L17 20" {D}/>',
    'fileprint': f'<path d="M7 9 L7 3 L17 3 L17 9 M7 17 L4 17 L4 9 L20 9 L20 17 L17 17 M7 14 L17 14 L17 21 L7 21 Z" {D}/>',
    'exportpdf': f'<path d="M6 3 L14 3 L19 8 L19 21 L6 21 Z M14 3 L14 8 L19 8 M9 13 L15 13 M9 17 L15 17" {D}/>',
    'textbold': '<text x="12" y="19" font-family="sans-serif" font-size="18" font-weight="bold" text-anchor="middle" fill="#333333">B</text>',
    'textitalic': '<text x="12" y="19" font-family="serif" font-size="18" font-style="italic" text-anchor="middle" fill="#333333">I</text>',
    'textunder': f'<text x="12" y="17" font-family="sans-serif" font-size="16" text-anchor="middle" fill="#333333">U</text><path d="M6 21 L18 21" {D}/>',
    'textleft': f'<path d="M4 5 L20 5 M4 9 L14 9 M4 13 L20 13 M4 17 L14 17" {D}/>',
    'textcenter': f'<path d="M4 5 L20 5 M7 9 L17 9 M4 13 L20 13 M7 17 L17 17" {D}/>',
    'textright': f'<path d="M4 5 L20 5 M10 9 L20 9 M4 13 L20 13 M10 17 L20 17" {D}/>',
    'textjustify': f'<path d="M4 5 L20 5 M4 9 L20 9 M4 13 L20 13 M4 17 L20 17" {D}/>',
}


def arrow(up, colour):
    path = 'M30 14 L40 6 L50 14' if up else 'M30 6 L40 14 L50 6'
    return svg(0, f'<rect x="1" y="1" width="78" height="18" rx="3" fill="#ffffff" fill-opacity="0.08" stroke="{colour}" stroke-opacity="0.6"/>'
                  f'<path d="{path}" stroke="{colour}" stroke-width="2.5" fill="none" stroke-linecap="round" stroke-linejoin="round"/>', 80, 20)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


here = os.path.dirname(os.path.abspath(__file__))
for name, body in editor.items():
    write(f'{here}/homework/homework/editor/{name}.svg', svg(24, body))
for name, body in text_edit.items():
    write(f'{here}/homework/homework/editor/textEditImage/{name}.svg', svg(24, body))
write(f'{here}/question/question/button_arrow_up_gray.svg', arrow(True, '#9aa7ad'))
write(f'{here}/question/question/button_arrow_up.svg', arrow(True, '#ffffff'))
write(f'{here}/question/question/button_arrow_down_gray.svg', arrow(False, '#9aa7ad'))
write(f'{here}/question/question/button_arrow_down.svg', arrow(False, '#ffffff'))
write(f'{here}/question/question/add_new_page.svg', svg(0,
      '<rect x="1" y="1" width="160" height="38" rx="4" fill="#00697c" stroke="#ffffff" stroke-opacity="0.5" stroke-dasharray="6 4"/>'
      '<path d="M52 20 L68 20 M60 12 L60 28" stroke="#ffffff" stroke-width="3" stroke-linecap="round"/>'
      '<text x="78" y="26" font-family="sans-serif" font-size="16" fill="#ffffff">新建页</text>', 162, 40))
write(f'{here}/homework/homework/pass.svg', svg(0,
      '<path d="M10 40 L28 58 L62 14" stroke="#d0021b" stroke-width="9" fill="none" stroke-linecap="round" stroke-linejoin="round"/>', 72, 72))
