// How the native frame (the picture in its border band, one pixel per VGA
// pixel) becomes the picture on the page: its place and size, at the shape
// of a PC monitor, where each VGA pixel is 1.2 times as tall as it is wide,
// and the look of its pixels. Each look is one drawing routine.
'use strict';

const demoLook = (() => {
  const pixelAspect = 1.2;
  let scratch = null;  // the whole-number enlargement of the frame

  // The largest rectangle of the frame's shape in a width x height area,
  // centred, in whole device pixels.
  function place(frameWidth, frameHeight, width, height) {
    const shownHeight = frameHeight * pixelAspect;
    const scale = Math.min(width / frameWidth, height / shownHeight);
    const w = Math.max(1, Math.round(frameWidth * scale));
    const h = Math.max(1, Math.round(shownHeight * scale));
    return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h };
  }

  // "sharp": enlarged by whole numbers across and down with nearest
  // neighbour to the largest size within the rectangle, then linear
  // filtering the rest of the way, so that every VGA pixel keeps its size to
  // within one blended device pixel.
  function sharp(frame, context, rect) {
    const across = Math.max(1, Math.floor(rect.width / frame.width));
    const down = Math.max(1, Math.floor(rect.height / frame.height));
    if (scratch === null) {
      scratch = document.createElement('canvas');
    }
    if (scratch.width !== frame.width * across || scratch.height !== frame.height * down) {
      scratch.width = frame.width * across;
      scratch.height = frame.height * down;
    }
    const enlarge = scratch.getContext('2d');
    enlarge.imageSmoothingEnabled = false;
    enlarge.drawImage(frame, 0, 0, scratch.width, scratch.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';  // bilinear
    context.drawImage(scratch, rect.x, rect.y, rect.width, rect.height);
  }

  const looks = { sharp };

  // Draws the frame canvas onto the view canvas, whose backing store
  // follows its size on the page in device pixels.
  function draw(name, frame, view) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(view.clientWidth * ratio));
    const height = Math.max(1, Math.round(view.clientHeight * ratio));
    if (view.width !== width || view.height !== height) {
      view.width = width;
      view.height = height;
    }
    const context = view.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    (looks[name] || sharp)(frame, context, place(frame.width, frame.height, width, height));
  }

  return { draw, names: Object.keys(looks), place };
})();
