/*
 * Exposes the native drawing, bitmap, filter and loading objects to scripts as classes. A callback
 * first checks its receiver through thisAs or filterOf, then converts the arguments, fills in
 * defaults and passes them to the native object; with a wrong receiver no native object is
 * touched. nativeClass and makeNativeClass tie factories, constructors and methods into classes,
 * the latter with a base class. registerDisplayLibrary fills its packages itself, while
 * addLoaderClasses and addBitmapClasses are given the package and the base classes and also
 * install the hooks for loading and for the end of a frame.
 */
#include "libs/flinta/as3_display_library.h"

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_loader.h"
#include "libs/flinta/as_model3d.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/standard_members.h"

namespace flinta {
namespace {

// The constructor for classes that need none; with it the class body still holds a function that
// can be called.
void nothing(const FunctionCall&) {}

// The fallback stands only for an argument that was not passed. One passed as undefined is
// converted like any other value.
double numberOr(const FunctionCall& call, int index, double fallback) {
  return index < call.argCount ? call.arg(index).toNumber() : fallback;
}

template <typename T>
T* thisAs(const FunctionCall& call, int classId) {
  // The cast is unchecked, so classId must be the id that belongs to T. A missing receiver and one
  // of another class both give null.
  return call.thisObject && call.thisObject->is(classId) ? static_cast<T*>(call.thisObject) : nullptr;
}

// The filter classes share one native type and one class id, so the id alone does not tell them
// apart. Comparing the kind stops, say, the blur constructor from writing into a drop shadow.
ASFilter* filterOf(const FunctionCall& call, int kind) {
  ASFilter* filter = thisAs<ASFilter>(call, kClassFilter);
  return filter && filter->filter.type == kind ? filter : nullptr;
}

// Graphics.

ASGraphics* graphicsOf(const FunctionCall& call) { return thisAs<ASGraphics>(call, kClassGraphics); }

void graphicsBeginFill(const FunctionCall& call) {
  // With no arguments the fill is black at alpha 1.
  if (ASGraphics* g = graphicsOf(call)) g->beginFill(numberOr(call, 0, 0), numberOr(call, 1, 1));
}

void graphicsBeginBitmapFill(const FunctionCall& call) {
  ASGraphics* g = graphicsOf(call);
  ASObject* data = call.arg(0).toObject();
  // The type test has to come before the cast below; without bitmap data no fill is begun.
  if (!g || !data || !data->is(kClassBitmapData)) return;
  Matrix matrix;
  if (ASObject* m = call.arg(1).toObject(); m && m->is(kClassMatrix)) matrix = static_cast<ASMatrix*>(m)->matrix;
  // The third argument, repeat in ActionScript's signature, counts as true when left out. An
  // argument that is not a Matrix leaves the default matrix in place.
  g->beginBitmapFill(static_cast<ASBitmapData*>(data)->texture(), matrix, call.argCount < 3 || call.arg(2).toBool());
}

void graphicsEndFill(const FunctionCall& call) {
  if (ASGraphics* g = graphicsOf(call)) g->endFill();
}

void graphicsClear(const FunctionCall& call) {
  if (ASGraphics* g = graphicsOf(call)) g->clear();
}

void graphicsMoveTo(const FunctionCall& call) {
  ASGraphics* g = graphicsOf(call);
  // Both coordinates are required: a call with one argument leaves the pen where it was.
  if (g && call.argCount >= 2) g->moveTo(call.arg(0).toNumber(), call.arg(1).toNumber());
}

void graphicsLineTo(const FunctionCall& call) {
  ASGraphics* g = graphicsOf(call);
  if (g && call.argCount >= 2) g->lineTo(call.arg(0).toNumber(), call.arg(1).toNumber());
}

void graphicsCurveTo(const FunctionCall& call) {
  ASGraphics* g = graphicsOf(call);
  if (g && call.argCount >= 4) {
    // The order is ActionScript's, the control point first and then the end point.
    g->curveTo(call.arg(0).toNumber(), call.arg(1).toNumber(), call.arg(2).toNumber(), call.arg(3).toNumber());
  }
}

void graphicsLineStyle(const FunctionCall& call) {
  ASGraphics* g = graphicsOf(call);
  if (!g) return;
  // No arguments at all means no line, which differs from lineStyle(0), a line of thickness 0.
  // When only the thickness is given, the color is 0 and the alpha 1.
  if (call.argCount == 0) {
    g->noLine();
  } else {
    g->lineStyle(call.arg(0).toNumber(), numberOr(call, 1, 0), numberOr(call, 2, 1));
  }
}

void graphicsDrawRect(const FunctionCall& call) {
  ASGraphics* g = graphicsOf(call);
  if (g && call.argCount >= 4) {
    g->drawRect(call.arg(0).toNumber(), call.arg(1).toNumber(), call.arg(2).toNumber(), call.arg(3).toNumber());
  }
}

void graphicsDrawCircle(const FunctionCall& call) {
  if (ASGraphics* g = graphicsOf(call)) g->drawCircle(call.arg(0).toNumber(), call.arg(1).toNumber(), call.arg(2).toNumber());
}

void graphicsDrawEllipse(const FunctionCall& call) {
  if (ASGraphics* g = graphicsOf(call)) {
    g->drawEllipse(call.arg(0).toNumber(), call.arg(1).toNumber(), call.arg(2).toNumber(), call.arg(3).toNumber(), false);
  }
}

// Bitmap and BitmapData.

ASObject* newBitmap(Player* player) { return new ASBitmap(player); }
ASObject* newBitmapData(Player* player) { return new ASBitmapData(player); }

void bitmapConstructor(const FunctionCall& call) {
  // new Bitmap() without arguments leaves the object as its factory made it, and bitmap data can
  // be assigned later.
  if (auto* bitmap = thisAs<ASBitmap>(call, kClassBitmap); bitmap && call.argCount > 0) {
    bitmap->setBitmapData(call.arg(0).toObject());
  }
}

void bitmapDataConstructor(const FunctionCall& call) {
  if (auto* data = thisAs<ASBitmapData>(call, kClassBitmapData)) data->makeTarget(call.arg(0).toInt(), call.arg(1).toInt());
}

void bitmapDataDraw(const FunctionCall& call) {
  auto* data = thisAs<ASBitmapData>(call, kClassBitmapData);
  if (!data) return;
  // The matrix and the color transform are optional and independent: draw(source, null, transform)
  // keeps the default matrix and still applies the transform.
  Matrix matrix;
  if (ASObject* m = call.arg(1).toObject(); m && m->is(kClassMatrix)) matrix = static_cast<ASMatrix*>(m)->matrix;
  CxForm cxform;
  if (ASObject* c = call.arg(2).toObject(); c && c->is(kClassColorTransform)) {
    cxform = static_cast<ASColorTransform*>(c)->cxform;
  }
  data->draw(call.arg(0).toObject(), matrix, cxform);
}

void bitmapDataGetPixel(const FunctionCall& call) {
  if (auto* data = thisAs<ASBitmapData>(call, kClassBitmapData)) data->pixelsRequested = true;
  call.result->setNumber(0);
}

// Root calls this through a plain function pointer that takes any ASObject, so the type is tested
// here before the cast.
void bitmapDataFrameEnd(ASObject* object) {
  if (object && object->is(kClassBitmapData)) static_cast<ASBitmapData*>(object)->render();
}

// Filters.

ASObject* newBlurFilter(Player* player) { return new ASFilter(player, Filter::kBlur); }
ASObject* newColorMatrixFilter(Player* player) { return new ASFilter(player, Filter::kColorMatrix); }
ASObject* newDisplacementMapFilter(Player* player) { return new ASFilter(player, Filter::kDisplacementMap); }
ASObject* newDropShadowFilter(Player* player) { return new ASFilter(player, Filter::kDropShadow); }

// NaN fails the comparison as negative numbers do, so both -3 and NaN become 0.
float nonNegative(double value) { return value > 0 ? static_cast<float>(value) : 0.0f; }

// Arguments left out take 4, 4 and 1: new BlurFilter(8) blurs by 8 across and 4 down, in one pass.
void blurConstructor(const FunctionCall& call) {
  ASFilter* f = filterOf(call, Filter::kBlur);
  if (!f) return;
  f->filter.blurX = nonNegative(numberOr(call, 0, 4));
  f->filter.blurY = nonNegative(numberOr(call, 1, 4));
  f->filter.passes = call.argCount > 2 ? call.arg(2).toInt() : 1;
}

void colorMatrixConstructor(const FunctionCall& call) {
  ASFilter* f = filterOf(call, Filter::kColorMatrix);
  // Any count other than one leaves the matrix the factory gave the filter.
  if (!f || call.argCount != 1) return;
  f->setStandardMember(43, call.arg(0));
}

void displacementMapConstructor(const FunctionCall& call) {
  ASFilter* f = filterOf(call, Filter::kDisplacementMap);
  if (!f) return;
  f->setMapBitmap(call.arg(0).toObject());
  // Set only when passed, so that a shorter call keeps the factory's value.
  if (call.argCount > 1) f->setStandardMember(83, call.arg(1));
  // Scripts pass channel numbers, such as 2 for BitmapDataChannel.GREEN, while the filter stores
  // component numbers, hence the translation before the value is narrowed to 16 bits.
  f->filter.componentX = static_cast<int16_t>(channelToComponent(call.arg(2).toNumber()));
  f->filter.componentY = static_cast<int16_t>(channelToComponent(call.arg(3).toNumber()));
  f->filter.scaleX = static_cast<float>(numberOr(call, 4, 0));
  f->filter.scaleY = static_cast<float>(numberOr(call, 5, 0));
  // No script argument feeds the map scales; they start at 1 for each constructed filter.
  f->filter.mapScaleX = 1;
  f->filter.mapScaleY = 1;
}

// The arguments follow ActionScript's order: distance, angle, color, alpha, blurX, blurY,
// strength, quality, inner, knockout, hideObject. Those left out take the defaults written in each
// call below, so new DropShadowFilter() has distance 4, angle 45 and a black shadow.
void dropShadowConstructor(const FunctionCall& call) {
  ASFilter* f = filterOf(call, Filter::kDropShadow);
  if (!f) return;
  Filter& r = f->filter;
  r.distance = static_cast<float>(numberOr(call, 0, 4));
  f->setShadowAngle(numberOr(call, 1, 45));
  // The alpha of 1 passed here is not used: only red, green and blue are copied, and
  // setShadowAlpha sets the alpha from its own argument.
  const RGBA color = ASGraphics::colorOf(numberOr(call, 2, 0), 1);
  r.color.r = color.r;
  r.color.g = color.g;
  r.color.b = color.b;
  f->setShadowAlpha(numberOr(call, 3, 1));
  r.blurX = nonNegative(numberOr(call, 4, 4));
  r.blurY = nonNegative(numberOr(call, 5, 4));
  r.strength = static_cast<float>(numberOr(call, 6, 1));
  // Quality (7) and knockout (9) are read and not kept.
  r.flagBytes[0] = call.arg(8).toBool() ? 1 : 0;
  const bool hideObject = call.arg(10).toBool();
  // The bit is the inverse of the argument: it is set when hideObject is false or left out. The
  // assignment replaces the whole flags word.
  r.flags = hideObject ? 0 : 0x20;
}

// Loader.

ASObject* newLoader(Player* player) { return new ASLoader(player); }
ASObject* newLoaderInfo(Player* player) { return new ASLoaderInfo(player); }

void loaderLoad(const FunctionCall& call) {
  auto* loader = thisAs<ASLoader>(call, kClassLoader);
  if (!loader) return;
  ASObject* request = call.arg(0).toObject();
  // load is called even when the argument is not a URLRequest, then with an empty url.
  loader->load(request && request->is(kClassURLRequest) ? static_cast<ASURLRequest*>(request)->url : String());
}

void loaderUnload(const FunctionCall& call) {
  if (auto* loader = thisAs<ASLoader>(call, kClassLoader)) loader->unload();
}

// URLRequest.

ASObject* newURLRequest(Player* player) { return new ASURLRequest(player); }

void urlRequestConstructor(const FunctionCall& call) {
  // Goes through the member setter instead of writing the url field that loaderLoad reads.
  if (auto* request = thisAs<ASURLRequest>(call, kClassURLRequest)) request->setStandardMember(kMemberUrl, call.arg(0));
}

struct Method {
  const char* name;
  NativeCallback callback;
};

// Makes a class without a base; classes that need one go through makeNativeClass. A null newOp
// means there is no factory, as for BitmapFilter, BitmapDataChannel and Graphics. The result must
// be kept in a smart_ptr until a package has taken the class.
smart_ptr<ASClass> nativeClass(Player* player, const char* name, ASClass::NewOp newOp, NativeCallback constructor,
                               std::initializer_list<Method> methods = {}) {
  ASValue body;
  body.setObject(new ASCppFunction(nullptr, constructor ? constructor : nothing));
  smart_ptr<ASClass> cls(new ASClass(player, String(name), newOp, body, false));
  cls->setNative(true);
  for (const Method& m : methods) {
    ASValue function;
    function.setObject(new ASCppFunction(nullptr, m.callback));
    cls->addMember(String(m.name), function);
  }
  return cls;
}

}  // namespace

void addLoaderClasses(Player* player, ASPackage* display, ASClass* container, ASClass* dispatcher) {
  // Construction does no work of its own; a transfer starts only with the load method.
  smart_ptr<ASClass> loader(makeNativeClass(player, "Loader", newLoader, nothing, container));
  addMethod(loader.get(), "load", loaderLoad);
  addMethod(loader.get(), "unload", loaderUnload);
  display->addClass(loader.get());
  // The temporary smart_ptr lives to the end of the statement, and addClass takes its own
  // reference before that.
  display->addClass(smart_ptr<ASClass>(makeNativeClass(player, "LoaderInfo", newLoaderInfo, nothing, dispatcher)).get());
  installLoaderCompletion();
}

void addBitmapClasses(Player* player, ASPackage* display, ASClass* displayObject) {
  smart_ptr<ASClass> channel = nativeClass(player, "BitmapDataChannel", nullptr, nullptr);
  // The four values are separate bits: 1, 2, 4 and 8. Naming std::pair in the first entry gives
  // the type to the braced ones after it.
  for (const auto& [name, value] : {std::pair{"RED", 1.0}, {"GREEN", 2.0}, {"BLUE", 4.0}, {"ALPHA", 8.0}}) {
    ASValue v(value);
    v.setFlags(kNotEnumerated | kReadOnly);
    channel->setMember(StringI(name), v);
  }
  display->addClass(channel.get());
  display->addClass(nativeClass(player, "BitmapData", newBitmapData, bitmapDataConstructor,
                                {{"draw", bitmapDataDraw}, {"getPixel", bitmapDataGetPixel}})
                        .get());
  display->addClass(
      smart_ptr<ASClass>(makeNativeClass(player, "Bitmap", newBitmap, bitmapConstructor, displayObject)).get());
  // The hook is set on Root as a whole and not on one player, so a second player's registration
  // installs the same function again.
  Root::setBitmapDataFrameEnd(bitmapDataFrameEnd);
  // Not a class movies name: the type of a sprite's graphics member.
  display->addClass(nativeClass(player, "Graphics", nullptr, nullptr,
                                {{"beginFill", graphicsBeginFill},
                                 {"beginBitmapFill", graphicsBeginBitmapFill},
                                 {"endFill", graphicsEndFill},
                                 {"clear", graphicsClear},
                                 {"moveTo", graphicsMoveTo},
                                 {"lineTo", graphicsLineTo},
                                 {"curveTo", graphicsCurveTo},
                                 {"lineStyle", graphicsLineStyle},
                                 {"drawRect", graphicsDrawRect},
                                 {"drawCircle", graphicsDrawCircle},
                                 {"drawEllipse", graphicsDrawEllipse}})
                        .get());
}

void registerDisplayLibrary(Player* player, AS3Engine* engine) {
  // Asking with create set returns a package that exists already or makes a new one, so this works
  // whichever registration touches a package first.
  ASPackage* filters = engine->getPackage(String("flash.filters"), true);
  ASPackage* net = engine->getPackage(String("flash.net"), true);
  engine->getPackage(String("flash.text"), true);
  engine->getPackage(String("flash.xml"), true);  // defines nothing; imports resolve it
  // A null here means the registry could not take the package; nothing further is registered then.
  if (!filters || !net) return;

  // Every filter class derives from BitmapFilter, so scripts can test and type filters by it.
  smart_ptr<ASClass> bitmapFilter = nativeClass(player, "BitmapFilter", nullptr, nullptr);
  filters->addClass(bitmapFilter.get());
  const struct {
    const char* name;
    ASClass::NewOp newOp;
    NativeCallback constructor;
  } kFilterClasses[] = {
      {"BlurFilter", newBlurFilter, blurConstructor},
      {"ColorMatrixFilter", newColorMatrixFilter, colorMatrixConstructor},
      {"DisplacementMapFilter", newDisplacementMapFilter, displacementMapConstructor},
      {"DropShadowFilter", newDropShadowFilter, dropShadowConstructor},
  };
  for (const auto& f : kFilterClasses) {
    // The base class must exist before this loop, as each filter class is tied to it when it is
    // made.
    filters->addClass(
        smart_ptr<ASClass>(makeNativeClass(player, f.name, f.newOp, f.constructor, bitmapFilter.get())).get());
  }

  net->addClass(nativeClass(player, "URLRequest", newURLRequest, urlRequestConstructor).get());
  // createCachedEvents looks up Model3DEvent in the extensions package, so this has to run before
  // it.
  registerExtensionsPackage(player, engine);
}

}  // namespace flinta
