// How the native frame (the picture in its border band, one pixel per VGA
// pixel) becomes the picture on the page, by the program's picture plan
// (the same as the window's): the look's drawing routine puts the frame
// where the plan says, at the shape of a PC monitor.
'use strict';

const demoLook = (() => {
  let scratch = null;  // sharp: the frame in whole blocks

  // "sharp": every VGA pixel a block of whole device pixels (nearest
  // neighbour), the plan's intermediate size, then linear filtering to the
  // destination, so that every pixel keeps its size to within one blended
  // device pixel.
  function sharp(frame, context, plan) {
    if (!plan.linear) {
      pixelPerfect(frame, context, plan);
      return;
    }
    if (scratch === null) {
      scratch = document.createElement('canvas');
    }
    if (scratch.width !== plan.intermediateWidth || scratch.height !== plan.intermediateHeight) {
      scratch.width = plan.intermediateWidth;
      scratch.height = plan.intermediateHeight;
    }
    const enlarge = scratch.getContext('2d');
    enlarge.imageSmoothingEnabled = false;
    enlarge.drawImage(frame, 0, 0, scratch.width, scratch.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';  // bilinear
    context.drawImage(scratch, plan.x, plan.y, plan.width, plan.height);
  }

  // "pixel-perfect": whole blocks only (nearest neighbour), black around.
  function pixelPerfect(frame, context, plan) {
    context.imageSmoothingEnabled = false;
    context.drawImage(frame, plan.x, plan.y, plan.width, plan.height);
  }

  // "smooth": the frame scaled linearly.
  function smooth(frame, context, plan) {
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';
    context.drawImage(frame, plan.x, plan.y, plan.width, plan.height);
  }

  const routines = { sharp, 'pixel-perfect': pixelPerfect, smooth };

  // Draws the frame canvas onto the view canvas, whose backing store
  // follows its size on the page in device pixels. planFor(width, height)
  // gives the look's plan for that size.
  function draw(name, planFor, frame, view) {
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
    (routines[name] || sharp)(frame, context, planFor(width, height));
  }

  return { draw };
})();
